#include "DesignLayout.h"

#include <QEvent>
#include <QResizeEvent>
#include <QWidget>

namespace quelvano {

TDesignLayout::TDesignLayout(QWidget& container, QSize designSize)
    : QObject(&container), container_(container), last_(designSize) {
    container.resize(designSize);
    container.installEventFilter(this);
}

void TDesignLayout::Place(QWidget* control, int left, int top, int width, int height, int anchors) {
    const QSize natural = control->sizeHint();
    control->setGeometry(left, top, width >= 0 ? width : natural.width(),
                         height >= 0 ? height : natural.height());
    entries_.push_back({control, anchors});
}

bool TDesignLayout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &container_ && event->type() == QEvent::Resize) {
        const QSize now = static_cast<QResizeEvent*>(event)->size();
        const int dw = now.width() - last_.width();
        const int dh = now.height() - last_.height();
        last_ = now;
        for (const Entry& e : entries_) {
            QRect r = e.Control->geometry();
            if ((e.Anchors & akRight) != 0) {
                if ((e.Anchors & akLeft) != 0) {
                    r.setWidth(r.width() + dw);
                } else {
                    r.moveLeft(r.left() + dw);
                }
            }
            if ((e.Anchors & akBottom) != 0) {
                if ((e.Anchors & akTop) != 0) {
                    r.setHeight(r.height() + dh);
                } else {
                    r.moveTop(r.top() + dh);
                }
            }
            e.Control->setGeometry(r);
        }
    }
    return false;
}

}  // namespace quelvano

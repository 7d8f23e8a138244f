/*
 * Keeps controls at a fixed distance from the container edges they are anchored to. Place records
 * a design rectangle per control; a resize of the container reaches eventFilter, and Arrange
 * computes the new places from those records. MinimumSize uses the same records to find how far
 * the container may shrink. Place does not apply that minimum, so ApplyMinimumSize has to be
 * called once the controls are in.
 */
#include "DesignLayout.h"

#include <QEvent>
#include <QResizeEvent>
#include <QWidget>

#include <algorithm>

namespace quelvano {

namespace {

// What a stretching control keeps at least: a field shows a path's end, the
// grid a few rows.
constexpr int kReadableWidth = 150;
constexpr int kReadableHeight = 100;

// The ranges are half-open: 0 to 10 and 10 to 20 touch but do not overlap. QRect's bottom() and
// right() are the last pixel inside, hence the + 1 at the calls.
bool Overlap(int a1, int a2, int b1, int b2) {
    return a1 < b2 && b1 < a2;
}

}  // namespace

TDesignLayout::TDesignLayout(QWidget& container, QSize designSize)
    : QObject(&container), container_(container), design_(designSize) {
    container.resize(designSize);
    container.installEventFilter(this);
}

void TDesignLayout::Place(QWidget* control, int left, int top, int width, int height, int anchors) {
    const QSize natural = control->sizeHint();
    const QRect design(left, top, width >= 0 ? width : natural.width(),
                       height >= 0 ? height : natural.height());
    control->setGeometry(design);
    entries_.push_back({control, design, anchors});
}

// Starts with the whole design size as the possible shrink and lowers it to the tightest limit
// found. In a design 600 wide, a stretching control of 400 with a small size hint can give up 400
// - 150 = 250, so the minimum width is 350.
QSize TDesignLayout::MinimumSize() const {
    int shrinkWidth = design_.width();
    int shrinkHeight = design_.height();
    // Hidden controls (the repository's, outside it) hold nothing back; the
    // window recomputes the minimum when it shows or hides them.
    for (const Entry& e : entries_) {
        if (e.Control->isHidden()) {
            continue;
        }
        const QRect& r = e.Design;
        const bool left = (e.Anchors & akLeft) != 0, right = (e.Anchors & akRight) != 0;
        const bool top = (e.Anchors & akTop) != 0, bottom = (e.Anchors & akBottom) != 0;
        // A stretching control keeps a readable size, and what its own
        // contents need (every item of a check list).
        const QSize least = e.Control->minimumSizeHint();
        if (left && right) {
            shrinkWidth = std::min(
                shrinkWidth, std::max(0, r.width() - std::max(kReadableWidth, least.width())));
        }
        if (top && bottom) {
            shrinkHeight = std::min(
                shrinkHeight, std::max(0, r.height() - std::max(kReadableHeight, least.height())));
        }
        for (const Entry& other : entries_) {
            if (other.Control->isHidden()) {
                continue;
            }
            const QRect& o = other.Design;
            // A control that moves with the right edge, beside one that does not.
            if (right && !left && (other.Anchors & akRight) == 0 &&
                Overlap(r.top(), r.bottom() + 1, o.top(), o.bottom() + 1) && o.right() < r.left()) {
                // With one control ending at pixel 99 and the other starting at 120, the free gap
                // is 120 - 99 - 1 = 20 pixels.
                shrinkWidth = std::min(shrinkWidth, r.left() - o.right() - 1);
            }
            if (bottom && !top && (other.Anchors & akBottom) == 0 &&
                Overlap(r.left(), r.right() + 1, o.left(), o.right() + 1) && o.bottom() < r.top()) {
                shrinkHeight = std::min(shrinkHeight, r.top() - o.bottom() - 1);
            }
        }
    }
    return {design_.width() - shrinkWidth, design_.height() - shrinkHeight};
}

QRect TDesignLayout::DesignGeometry(const QWidget* control) const {
    for (const Entry& e : entries_) {
        if (e.Control == control) {
            return e.Design;
        }
    }
    return {};
}

void TDesignLayout::SetDesignGeometry(const QWidget* control, QRect design) {
    for (Entry& e : entries_) {
        if (e.Control == control) {
            e.Design = design;
        }
    }
    Arrange(container_.size());
    ApplyMinimumSize();
}

void TDesignLayout::ApplyMinimumSize() {
    container_.setMinimumSize(MinimumSize());
}

// Starts from the design rectangles, not the current ones, so clamping at 0 leaves no lasting
// trace. With a design width of 600 and a container of 650, dw is 50: a control anchored left and
// right grows by 50, one anchored to the right alone moves by 50.
void TDesignLayout::Arrange(QSize containerSize) {
    const int dw = containerSize.width() - design_.width();
    const int dh = containerSize.height() - design_.height();
    for (const Entry& e : entries_) {
        QRect r = e.Design;
        if ((e.Anchors & akRight) != 0) {
            if ((e.Anchors & akLeft) != 0) {
                r.setWidth(std::max(0, r.width() + dw));
            } else {
                r.moveLeft(r.left() + dw);
            }
        }
        if ((e.Anchors & akBottom) != 0) {
            if ((e.Anchors & akTop) != 0) {
                r.setHeight(std::max(0, r.height() + dh));
            } else {
                r.moveTop(r.top() + dh);
            }
        }
        e.Control->setGeometry(r);
    }
}

bool TDesignLayout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &container_ && event->type() == QEvent::Resize) {
        Arrange(static_cast<QResizeEvent*>(event)->size());
    }
    // False lets the container still handle its own resize event.
    return false;
}

}  // namespace quelvano

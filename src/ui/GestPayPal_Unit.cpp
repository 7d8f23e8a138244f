/*
 * Shows a clickable picture that opens the configured donation address. The constructor makes the
 * frame an event filter on the label, and eventFilter turns enter, leave and left-button release
 * into calls of the Image1 handlers. The address is read again at each click, not kept from
 * construction.
 */
#include "GestPayPal_Unit.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "Dialogs.h"
#include "FormUtilities.h"
#include "InstallationSettings.h"
#include "Pictures.h"
#include "QtText.h"

namespace quelvano {

TFrameGestPayPal::TFrameGestPayPal(QWidget* parent) : QFrame(parent), Image1(new QLabel(this)) {
    setObjectName(QStringLiteral("FrameGestPayPal"));
    resize(200, 80);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(Image1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(DonationPicture());
    Image1->setScaledContents(true);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setToolTip(
        QStringLiteral("Ti piace questo programma?\nClicca e fai una donazione !!!"));
    Image1->installEventFilter(this);
    // This explicit hide() sets the flag that the About window reads through isHidden() to drop
    // its own donation text.
    if (DonationAddress().isEmpty()) {
        hide();
    }
}

QString TFrameGestPayPal::DonationAddress() {
    return Q(InstallationSettings().Text("donation_page_url"));
}

void TFrameGestPayPal::Image1Click() {
    const QString address = DonationAddress();
    if (!address.isEmpty()) {
        Dialogs().OpenAddress(address);
    }
}

// The hand is the whole application's cursor until the pointer leaves the
// picture again.
void TFrameGestPayPal::Image1MouseEnter() {
    SetScreenCursor(Qt::PointingHandCursor);
}

void TFrameGestPayPal::Image1MouseLeave() {
    SetScreenCursor(Qt::ArrowCursor);
}

bool TFrameGestPayPal::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Image1) {
        switch (event->type()) {
            case QEvent::Enter:
                Image1MouseEnter();
                break;
            case QEvent::Leave:
                Image1MouseLeave();
                break;
            case QEvent::MouseButtonRelease:
                // The position is relative to the picture, so a press that is dragged off it and
                // released outside opens nothing.
                if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
                    Image1->rect().contains(
                        static_cast<QMouseEvent*>(event)->position().toPoint())) {
                    Image1Click();
                }
                break;
            default:
                break;
        }
    }
    // The events handled above are passed on as well, so the label still gets them.
    return QFrame::eventFilter(watched, event);
}

}  // namespace quelvano

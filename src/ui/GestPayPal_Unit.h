// The donation button: a picture that opens the donation page in the browser.
// One sits on the main window, another on the About window.
#pragma once

#include <QFrame>

class QLabel;

namespace quelvano {

class TFrameGestPayPal : public QFrame {
    Q_OBJECT
public:
    explicit TFrameGestPayPal(QWidget* parent = nullptr);

    // The donation page of the settings; empty when none is set (the frame
    // then hides itself: a button that opens nothing is no button).
    static QString DonationAddress();

    void Image1Click();
    void Image1MouseEnter();
    void Image1MouseLeave();

    QLabel* Image1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace quelvano

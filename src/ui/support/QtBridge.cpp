#include "QtBridge.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include "FormUtilities.h"
#include "KetivoMessaggi.h"
#include "QtText.h"

namespace quelvano {

TQtBridge::TQtBridge() = default;

bool TQtBridge::OnMainThread() const {
    return QThread::currentThread() == thread();
}

void TQtBridge::ProcessPendingEvents() {
    if (!OnMainThread()) {
        return;
    }
    quelvano::ProcessPendingEvents();
    if (OnEventTurn) {
        OnEventTurn();
    }
}

void TQtBridge::RunOnMainThread(std::function<void()> call) {
    if (OnMainThread()) {
        call();
        return;
    }
    // Blocks this worker until the main thread has run the call; an error of
    // the call stays on the main thread.
    QMetaObject::invokeMethod(
        this,
        [&call] {
            try {
                call();
            } catch (const std::exception& e) {
                ReportUnexpectedError(Q(e.what()));
            }
        },
        Qt::BlockingQueuedConnection);
}

void TQtBridge::WaitForWork(std::chrono::milliseconds limit) {
    ProcessPendingEvents();
    if (woken_.exchange(false)) {
        return;
    }
    // Sleeps in the event loop until something arrives: a hand-off (a posted
    // call), input, a timer, the wake-up of WakeWaiter, or the limit.
    QTimer limitTimer;
    limitTimer.setSingleShot(true);
    limitTimer.start(limit);
    if (!woken_.load()) {
        const Qt::CursorShape remembered = ScreenCursor();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (ScreenCursor() != remembered) {
            SetScreenCursor(remembered);
        }
    }
    woken_ = false;
    if (OnEventTurn) {
        OnEventTurn();
    }
}

void TQtBridge::WakeWaiter() {
    woken_ = true;
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread())) {
        dispatcher->wakeUp();
    }
}

void TQtBridge::ShowMessage(const std::string& text) {
    RunOnMainThread([&text] { ShowStandardMessage(0, Q(text)); });
}

}  // namespace quelvano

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

void TQtBridge::DeliverHandOffs() {
    if (pendingHandOffs_.load() > 0) {
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
}

void TQtBridge::ProcessPendingEvents() {
    if (!OnMainThread()) {
        return;
    }
    if (lastFullTurn_.isValid() && lastFullTurn_.elapsed() < kFullTurnMs) {
        DeliverHandOffs();
        return;
    }
    lastFullTurn_.start();
    quelvano::ProcessPendingEvents();
}

void TQtBridge::RunOnMainThread(std::function<void()> call) {
    if (OnMainThread()) {
        call();
        return;
    }
    ++pendingHandOffs_;
    if (mainSleeping_.load()) {
        std::lock_guard<std::mutex> lock(mutex_);
        mainWakes_.notify_all();
    }
    // Blocks this worker until the main thread has run the call; an error of
    // the call stays on the main thread.
    QMetaObject::invokeMethod(
        this,
        [this, &call] {
            --pendingHandOffs_;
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
    const qint64 sinceFullTurn = lastFullTurn_.isValid() ? lastFullTurn_.elapsed() : kFullTurnMs;
    if (sinceFullTurn < kFullTurnMs) {
        // Soon after a full turn: sleep until a hand-off, a wake-up or the
        // next full turn is due, whichever comes first.
        const auto wait = std::min<std::chrono::milliseconds>(
            limit, std::chrono::milliseconds(kFullTurnMs - sinceFullTurn));
        {
            std::unique_lock<std::mutex> lock(mutex_);
            mainSleeping_ = true;
            mainWakes_.wait_for(lock, wait,
                                [&] { return woken_.load() || pendingHandOffs_.load() > 0; });
            mainSleeping_ = false;
        }
        woken_ = false;
        DeliverHandOffs();
        return;
    }
    // Sleeps in the event loop until something arrives: a hand-off (a posted
    // call), input, a timer, the wake-up of WakeWaiter, or the limit.
    QTimer limitTimer;
    limitTimer.setSingleShot(true);
    limitTimer.start(limit);
    mainInEventWait_ = true;
    if (!woken_.load()) {
        const Qt::CursorShape remembered = ScreenCursor();
        lastFullTurn_.start();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (ScreenCursor() != remembered) {
            SetScreenCursor(remembered);
        }
    }
    mainInEventWait_ = false;
    woken_ = false;
}

void TQtBridge::WakeWaiter() {
    woken_ = true;
    if (mainSleeping_.load()) {
        std::lock_guard<std::mutex> lock(mutex_);
        mainWakes_.notify_all();
    }
    // Only an event-loop wait needs the dispatcher's wake-up (a system call);
    // one about to start sees woken_ first.
    if (mainInEventWait_.load()) {
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread())) {
            dispatcher->wakeUp();
        }
    }
}

void TQtBridge::ShowMessage(const std::string& text) {
    RunOnMainThread([&text] { ShowStandardMessage(0, Q(text)); });
}

}  // namespace quelvano

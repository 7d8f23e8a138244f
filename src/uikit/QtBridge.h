// The main-thread bridge of the window: hand-offs of workers are blocking
// queued calls that the event loop applies; waits on the main thread keep the
// window alive.
#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "MainThreadBridge.h"

namespace quelvano {

class TQtBridge : public QObject, public MainThreadBridge {
    Q_OBJECT
public:
    // Built on the main thread, after the application object.
    TQtBridge();

    void ProcessPendingEvents() override;
    void RunOnMainThread(std::function<void()> call) override;
    void WaitForWork(std::chrono::milliseconds limit) override;
    void WakeWaiter() override;
    bool OnMainThread() const override;
    void ShowMessage(const std::string& text) override;

private:
    // Applies the workers' hand-offs waiting in the event queue, nothing else.
    void DeliverHandOffs();
    // Everything else (input, painting, timers) is handled at most this often
    // while a run hands out documents faster: painting the window after each
    // of thousands of small documents would cost more than reading them.
    static constexpr int kFullTurnMs = 25;

    std::atomic<bool> woken_{false};
    std::atomic<int> pendingHandOffs_{0};
    std::atomic<bool> mainSleeping_{false};
    std::atomic<bool> mainInEventWait_{false};
    std::mutex mutex_;
    std::condition_variable mainWakes_;
    QElapsedTimer lastFullTurn_;
};

}  // namespace quelvano

// The main-thread bridge of the window: hand-offs of workers are blocking
// queued calls that the event loop applies; waits on the main thread keep the
// window alive.
#pragma once

#include <QObject>

#include <atomic>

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

    // Turns of the event loop handled by waits and event processing of a run
    // (the responsiveness benchmark reads the longest gap between them).
    std::function<void()> OnEventTurn;

private:
    std::atomic<bool> woken_{false};
};

}  // namespace quelvano

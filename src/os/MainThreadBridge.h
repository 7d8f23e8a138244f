// Lets code that runs on worker threads or waits on the main thread cooperate
// with whatever owns the main thread (the window, or the command line) without
// knowing it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace quelvano {

class MainThreadBridge {
public:
    virtual ~MainThreadBridge() = default;
    // Handles pending events and hand-offs; does nothing off the main thread.
    virtual void ProcessPendingEvents() = 0;
    // Runs the call on the main thread and returns once it has been applied.
    // On the main thread the call runs at once.
    virtual void RunOnMainThread(std::function<void()> call) = 0;
    // Main thread: handles pending events and hand-offs, then waits up to the
    // limit, waking early when a hand-off arrives or WakeWaiter is called.
    virtual void WaitForWork(std::chrono::milliseconds limit) = 0;
    // Any thread: ends a WaitForWork in progress (a slot was freed, say).
    virtual void WakeWaiter() = 0;
    virtual bool OnMainThread() const = 0;
    // A plain message box (or its equivalent) shown on the main thread; from a
    // worker the call returns once the message has been dismissed.
    virtual void ShowMessage(const std::string& text) = 0;
};

// The bridge of this process; a TQueueBridge for the thread that first asks,
// until the program installs its own.
MainThreadBridge& CurrentBridge();
void SetCurrentBridge(MainThreadBridge* bridge);

// A bridge without a window: hand-offs wait in a queue that the main thread
// empties whenever it processes events or waits. Messages go to standard error.
class TQueueBridge : public MainThreadBridge {
public:
    // The constructing thread is the main thread.
    TQueueBridge();

    void ProcessPendingEvents() override;
    void RunOnMainThread(std::function<void()> call) override;
    void WaitForWork(std::chrono::milliseconds limit) override;
    void WakeWaiter() override;
    bool OnMainThread() const override;
    void ShowMessage(const std::string& text) override;

    // Where ShowMessage writes; standard error unless replaced.
    std::function<void(const std::string&)> MessageSink;

private:
    struct Task {
        std::function<void()> Call;
        bool Done = false;
    };
    void RunPending(std::unique_lock<std::mutex>& lock);

    std::thread::id mainThread_;
    std::mutex mutex_;
    std::condition_variable mainWakes_;    // hand-off queued or waiter woken
    std::condition_variable workerWakes_;  // a hand-off was applied
    std::deque<Task*> queue_;
    // Lock-free fast paths: a run over many small documents calls these for
    // every document, and most calls find nothing to do.
    std::atomic<bool> hasTasks_{false};
    std::atomic<bool> woken_{false};
    std::atomic<bool> mainWaiting_{false};
};

}  // namespace quelvano

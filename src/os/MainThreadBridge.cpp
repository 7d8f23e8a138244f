#include "MainThreadBridge.h"

#include <atomic>
#include <cstdio>

namespace quelvano {

namespace {
std::atomic<MainThreadBridge*> installed{nullptr};
}  // namespace

MainThreadBridge& CurrentBridge() {
    if (MainThreadBridge* bridge = installed.load()) {
        return *bridge;
    }
    static TQueueBridge fallback;
    return fallback;
}

void SetCurrentBridge(MainThreadBridge* bridge) {
    installed.store(bridge);
}

TQueueBridge::TQueueBridge() : mainThread_(std::this_thread::get_id()) {
    MessageSink = [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };
}

bool TQueueBridge::OnMainThread() const {
    return std::this_thread::get_id() == mainThread_;
}

void TQueueBridge::RunPending(std::unique_lock<std::mutex>& lock) {
    while (!queue_.empty()) {
        Task* task = queue_.front();
        queue_.pop_front();
        hasTasks_ = !queue_.empty();
        // No lock is held while the call runs: it may queue or wake in turn.
        lock.unlock();
        try {
            task->Call();
        } catch (...) {
            // The worker must not wait forever; the error is the main thread's.
            lock.lock();
            task->Done = true;
            workerWakes_.notify_all();
            throw;
        }
        lock.lock();
        task->Done = true;
        workerWakes_.notify_all();
    }
}

void TQueueBridge::ProcessPendingEvents() {
    if (!hasTasks_ || !OnMainThread()) {
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    RunPending(lock);
}

void TQueueBridge::RunOnMainThread(std::function<void()> call) {
    if (OnMainThread()) {
        call();
        return;
    }
    Task task{std::move(call)};
    std::unique_lock<std::mutex> lock(mutex_);
    queue_.push_back(&task);
    hasTasks_ = true;
    mainWakes_.notify_all();
    workerWakes_.wait(lock, [&] { return task.Done; });
}

void TQueueBridge::WaitForWork(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    RunPending(lock);
    mainWaiting_ = true;
    mainWakes_.wait_for(lock, limit, [&] { return woken_ || !queue_.empty(); });
    mainWaiting_ = false;
    woken_ = false;
    RunPending(lock);
}

void TQueueBridge::WakeWaiter() {
    woken_ = true;
    // Only a main thread that sleeps needs the system call; one that is about
    // to sleep sees woken_ first.
    if (mainWaiting_) {
        std::lock_guard<std::mutex> lock(mutex_);
        mainWakes_.notify_all();
    }
}

void TQueueBridge::ShowMessage(const std::string& text) {
    RunOnMainThread([&] { MessageSink(text); });
}

}  // namespace quelvano

// Worker threads, one per document, bounded by the slots of a pool.
#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "KetivoRicerche.h"
#include "SearchRecords.h"

namespace quelvano {

// The three concurrency settings of the process, decided at start-up: by
// default two workers per processor, at most four; four per processor for
// the developer; one in a test run.
void SetConcurrencyLimits(int processors, bool developerMode, bool testRun);
// The same for this machine's processors and this process's start-up values.
void SetConcurrencyLimitsForThisProcess();
int MaxConcurrentSearches();
int DefaultConcurrentSearches();
int CurrentConcurrentSearches();

class TMyThreadBase;

class TThreadPool {
public:
    // requested 0 means MaxConcurrentSearches slots and the default limit.
    explicit TThreadPool(int requested);
    virtual ~TThreadPool();
    TThreadPool(const TThreadPool&) = delete;
    TThreadPool& operator=(const TThreadPool&) = delete;

    int Capacity() const { return capacity_; }
    int ActiveLimit() const { return activeLimit_.load(); }

    // The first free slot below the active limit, reserved; -1 when none is
    // free or the stop request is set.
    int TryReserveSlot();
    // Waits for a slot, handling events meanwhile, and returns as soon as one
    // is released. The caller starts nothing when the result is below 0 or
    // the stop request is set.
    int ReserveSlot();
    // Slots held by a started worker.
    int RunningCount();
    // Waits until no worker runs, reporting the count through OnWaiting.
    void WaitForAll();
    // mode 0: one more, 1: one fewer, 2: set to value; kept within 1..Capacity.
    void AdjustActiveLimit(int mode, int value);
    void CloseAllSlots();

    void AttachWorker(int slot, TMyThreadBase* worker);
    void ReleaseSlot(int slot);

    std::atomic<bool> StopRequested{false};
    std::function<void(int running)> OnWaiting;
    // Applied on the main thread, while the worker waits.
    std::function<void(const TResultRow&)> OnResult;
    std::function<void(const TErrorLine&)> OnError;

protected:
    virtual void ReportWaiting();

private:
    struct Slot {
        bool InUse = false;
        bool Closed = false;
        TMyThreadBase* Worker = nullptr;
    };
    std::mutex lock_;
    int capacity_;
    std::atomic<int> activeLimit_;
    std::vector<Slot> slots_;
    int runningCount_ = 0;
};

// The pool of the running search, or null between runs.
TThreadPool* CurrentPool();
void SetCurrentPool(TThreadPool* pool);
void ShutdownCurrentPool();
// Stores the value for the next run and, during a run, moves the live pool's
// active limit to it at once.
void SetConcurrentSearches(int value);

// A worker that runs on a thread of its own with a 4 MiB stack and destroys
// itself when its work is done; its destruction releases its slot of the pool.
// The operating-system thread may go on to run a later worker.
class TMyThreadBase {
public:
    TMyThreadBase(TThreadPool& pool, int slotIndex);
    virtual ~TMyThreadBase();
    TMyThreadBase(const TMyThreadBase&) = delete;
    TMyThreadBase& operator=(const TMyThreadBase&) = delete;

    // Starts the thread; throws when it cannot be created. After this the
    // object belongs to its thread.
    void Start();
    int SlotIndex() const { return slotIndex_; }

protected:
    virtual void Execute() = 0;
    TThreadPool& Pool() { return pool_; }

private:
    static void* ThreadMain(void* first);
    TThreadPool& pool_;
    int slotIndex_;
};

// The search worker of one document.
class TMyThread : public TMyThreadBase {
public:
    using TMyThreadBase::TMyThreadBase;
    TSearchJob Job;
    // The pause before a document whose conversion could not start (no
    // descriptor left) is tried again; it is tried three times at most.
    std::chrono::milliseconds RetryPause{10000};

protected:
    void Execute() override;
    // One search of the document, its outcome handed over; throws what the
    // search throws.
    virtual void SearchOnce();

private:
    // Hand a line or a row to the pool's handlers on the main thread.
    // A line of the error list; path and reason when it is about a document.
    void ReportError(const std::string& line, const std::string& path = {},
                     const std::string& reason = {});
    void DeliverResult();

    std::unique_ptr<TRicerche> searcher_;
};

}  // namespace quelvano

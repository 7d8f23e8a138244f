// The pool of a run: one worker per slot, each on a thread of its own that
// stays for the run and takes the next document when it is done with one.
#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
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

class TMyThread;

// Where the workers of a run take their work orders from, one after another
// in the order of the run: called on the workers' threads, several at once
// (it must be safe for that); false when there is no more.
using TJobSource = std::function<bool(TSearchJob& job)>;

// The slots of a run and their workers. Each slot's worker, on a thread of
// its own, takes the next work order from the run's source when it is done
// with one: at most the active limit of documents are searched at once, and
// the limit may change during the run. What the workers find and cannot read
// is handed to the main thread in batches (OnResult, OnError), applied while
// it waits: the workers never wait for it, nor it for each document.
class TThreadPool {
public:
    // requested 0 means MaxConcurrentSearches slots and the default limit.
    explicit TThreadPool(int requested);
    // Stops the workers and waits for their threads to end.
    virtual ~TThreadPool();
    TThreadPool(const TThreadPool&) = delete;
    TThreadPool& operator=(const TThreadPool&) = delete;

    int Capacity() const { return capacity_; }
    int ActiveLimit() const { return activeLimit_.load(); }

    // Main thread, once: the workers of the slots below the active limit
    // start taking their orders from source. Throws when not one worker's
    // thread can be created.
    void Start(TJobSource source);
    // Workers searching a document now; documents taken by them so far.
    int RunningCount() const { return running_.load(); }
    std::size_t Taken() const { return taken_.load(); }
    // Main thread: waits until the source has no more (or the stop request
    // is set) and no worker runs, handling events meanwhile, applying the
    // hand-offs (the last ones before it returns), calling OnTick at a pace
    // a person can read and OnWaiting with the running count once every
    // order is taken.
    void WaitForAll();
    // Main thread: applies what the workers handed over, when a batch is due
    // (HandOffPeriod since the last one) or force.
    void ApplyHandOffs(bool force = false);
    // mode 0: one more, 1: one fewer, 2: set to value; kept within 1..Capacity.
    void AdjustActiveLimit(int mode, int value);
    // The stop request: no order is taken any more; the workers' documents
    // end at their next look at it.
    void CloseAllSlots();

    // The worker of a slot, made when its thread starts (a test makes its own).
    std::function<std::unique_ptr<TMyThread>(TThreadPool&, int slot)> MakeWorker;
    // How long found rows and error lines may wait to be applied: a window
    // need not be redrawn for every one; zero (the command line) applies
    // them as soon as the main thread sees them.
    std::chrono::milliseconds HandOffPeriod{0};

    std::atomic<bool> StopRequested{false};
    std::function<void(int running)> OnWaiting;
    // Main thread, while WaitForAll waits, every few tens of milliseconds.
    std::function<void()> OnTick;
    // Applied on the main thread, in the order the workers handed them over.
    std::function<void(const TResultRow&)> OnResult;
    std::function<void(const TErrorLine&)> OnError;
    // Main thread, after each batch applied (the command line flushes its output).
    std::function<void()> OnBatchApplied;

    // Worker threads: hand a found row or an error line to the main thread.
    // A worker waits only when the main thread is this far behind, so that
    // what waits to be shown cannot grow with the tree.
    static constexpr std::size_t kMostHandOffs = 4096;
    void HandOver(TResultRow row);
    void HandOver(TErrorLine error);

    // Worker threads: a member of an archive that the worker walking it
    // hands to the others, to be searched with the options of that worker's
    // order. False when it should be searched where it is: a stop, no other
    // worker, or as many members (or bytes of them) waiting as may.
    bool OfferMember(const TSearchJob& options, TMemberJob member);
    static constexpr std::uint64_t kMostWaitingMemberBytes = std::uint64_t{256} << 20;

protected:
    virtual void ReportWaiting();

private:
    struct THandOff {
        bool IsResult = false;
        TResultRow Row;
        TErrorLine Error;
    };
    static void* ThreadMain(void* context);
    void WorkerLoop(int slot, TMyThread& worker);
    // Under lock_: starts the threads of the slots up to the active limit.
    void StartWorkers();
    bool Done() const;

    int capacity_;
    std::atomic<int> activeLimit_;
    std::atomic<int> running_{0};
    std::atomic<std::size_t> taken_{0};
    std::atomic<bool> sourceDone_{false};

    mutable std::mutex lock_;
    std::condition_variable slotOpened_;  // a raised limit, the end
    TJobSource source_;
    bool started_ = false;
    bool closing_ = false;
    std::vector<pthread_t> threads_;  // one per started slot, in slot order

    void Queue(THandOff handOff);

    struct TWaitingMember {
        TSearchJob Options;
        TMemberJob Member;
    };
    std::deque<TWaitingMember> members_;  // under lock_
    std::uint64_t memberBytes_ = 0;

    std::mutex handOffLock_;
    std::condition_variable handOffsTaken_;
    std::vector<THandOff> handOffs_;
    std::vector<THandOff> applying_;  // the batch being applied (its room kept)
    std::chrono::steady_clock::time_point lastApplied_{};
    int runningCount_ = 0;
};

// The pool of the running search, or null between runs.
TThreadPool* CurrentPool();
void SetCurrentPool(TThreadPool* pool);
void ShutdownCurrentPool();
// Stores the value for the next run and, during a run, moves the live pool's
// active limit to it at once.
void SetConcurrentSearches(int value);

// The search worker of a slot: it keeps one per-file search object, set from
// the run's options once, for the documents it takes one after another.
class TMyThread {
public:
    TMyThread(TThreadPool& pool, int slotIndex) : pool_(pool), slotIndex_(slotIndex) {}
    virtual ~TMyThread() = default;
    TMyThread(const TMyThread&) = delete;
    TMyThread& operator=(const TMyThread&) = delete;

    int SlotIndex() const { return slotIndex_; }
    // Searches the document of the order, trying again after a pause a
    // document whose conversion could not start (no descriptor left), three
    // times at most; hands the outcome to the pool.
    void Execute(TSearchJob job);
    // Searches a member of an archive that another worker unpacked, with
    // that worker's options; hands the outcome to the pool.
    void ExecuteMember(TSearchJob options, const TMemberJob& member);

    // The pause before a document whose conversion could not start is tried again.
    std::chrono::milliseconds RetryPause{10000};

protected:
    // One search of the document, its outcome handed over; throws what the
    // search throws.
    virtual void SearchOnce();
    TThreadPool& Pool() { return pool_; }
    TSearchJob Job;

private:
    // The per-file search object, set for the order's options (made again
    // only for other options).
    void Prepare();
    void ReportError(const std::string& line, const std::string& path = {},
                     const std::string& reason = {}, const std::string& member = {});

    TThreadPool& pool_;
    int slotIndex_;
    // Prepared for the options and text of preparedFor_.
    std::unique_ptr<TRicerche> searcher_;
    TSearchJob preparedFor_;
};

}  // namespace quelvano

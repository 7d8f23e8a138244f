#include "KetivoThread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "MainThreadBridge.h"
#include "PathNames.h"
#include "PdfConversion.h"
#include "StartupValues.h"

namespace quelvano {

namespace {

struct ConcurrencyLimits {
    std::atomic<int> Max{1}, Default{1}, Current{1};
};
ConcurrencyLimits& Limits() {
    static ConcurrencyLimits limits;
    return limits;
}

std::atomic<TThreadPool*> currentPool{nullptr};

constexpr std::chrono::milliseconds kPollPeriod(100);

}  // namespace

void SetConcurrencyLimits(int processors, bool developerMode, bool testRun) {
    const int p = std::clamp(processors, 1, 8191);
    int max = 4 * p, def = 2 * p;
    if (developerMode) {
        def = max;
    }
    if (testRun) {
        max = def = 1;
    }
    Limits().Max = max;
    Limits().Default = def;
    Limits().Current = def;
}

void SetConcurrencyLimitsForThisProcess() {
    const unsigned processors = std::thread::hardware_concurrency();
    SetConcurrencyLimits(processors == 0 ? 1 : static_cast<int>(processors), DeveloperMode(),
                         IsTestRun());
}

int MaxConcurrentSearches() {
    return Limits().Max;
}
int DefaultConcurrentSearches() {
    return Limits().Default;
}
int CurrentConcurrentSearches() {
    return Limits().Current;
}

TThreadPool::TThreadPool(int requested)
    : capacity_(requested != 0 ? requested : MaxConcurrentSearches()),
      activeLimit_(requested != 0 ? requested : DefaultConcurrentSearches()),
      slots_(static_cast<std::size_t>(std::max(capacity_, 1))) {
    capacity_ = static_cast<int>(slots_.size());
    AdjustActiveLimit(2, activeLimit_);
}

TThreadPool::~TThreadPool() = default;

int TThreadPool::TryReserveSlot() {
    if (StopRequested) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(lock_);
    const int limit = activeLimit_.load();
    for (int i = 0; i < limit; ++i) {
        Slot& slot = slots_[static_cast<std::size_t>(i)];
        if (!slot.InUse && !slot.Closed) {
            slot.InUse = true;
            return i;
        }
    }
    return -1;
}

int TThreadPool::ReserveSlot() {
    while (true) {
        int slot = TryReserveSlot();
        // Small documents free their slots within microseconds: a few turns
        // of the processor spare a sleep and a wake-up per document.
        for (int spin = 0; spin < 64 && slot < 0 && !StopRequested; ++spin) {
            std::this_thread::yield();
            slot = TryReserveSlot();
        }
        if (slot >= 0 || StopRequested) {
            return slot;
        }
        // Wakes as soon as a worker releases its slot; events are handled in it.
        CurrentBridge().WaitForWork(kPollPeriod);
    }
}

int TThreadPool::RunningCount() {
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<int>(std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) {
        return s.InUse && s.Worker != nullptr;
    }));
}

void TThreadPool::WaitForAll() {
    while (true) {
        const int running = RunningCount();
        if (running == 0) {
            // What the last workers handed over without waiting.
            CurrentBridge().ProcessPendingEvents();
            return;
        }
        runningCount_ = running;
        ReportWaiting();
        CurrentBridge().WaitForWork(kPollPeriod);
    }
}

void TThreadPool::ReportWaiting() {
    if (OnWaiting) {
        OnWaiting(runningCount_);
    }
}

void TThreadPool::AdjustActiveLimit(int mode, int value) {
    int limit = activeLimit_.load();
    if (mode == 0) {
        ++limit;
    } else if (mode == 1) {
        --limit;
    } else if (mode == 2) {
        limit = value;
    }
    activeLimit_ = std::clamp(limit, 1, capacity_);
}

void TThreadPool::CloseAllSlots() {
    StopRequested = true;
    std::lock_guard<std::mutex> guard(lock_);
    for (Slot& slot : slots_) {
        slot.Closed = true;
    }
}

void TThreadPool::AttachWorker(int slot, TMyThreadBase* worker) {
    std::lock_guard<std::mutex> guard(lock_);
    slots_.at(static_cast<std::size_t>(slot)).Worker = worker;
}

void TThreadPool::ReleaseSlot(int slot) {
    std::lock_guard<std::mutex> guard(lock_);
    Slot& s = slots_.at(static_cast<std::size_t>(slot));
    s.InUse = false;
    s.Worker = nullptr;
    // Woken under the lock: once RunningCount has seen the release, this
    // worker touches neither the pool nor the bridge any more.
    CurrentBridge().WakeWaiter();
}

TThreadPool* CurrentPool() {
    return currentPool.load();
}
void SetCurrentPool(TThreadPool* pool) {
    currentPool.store(pool);
}

void ShutdownCurrentPool() {
    if (TThreadPool* pool = CurrentPool()) {
        pool->CloseAllSlots();
    }
}

void SetConcurrentSearches(int value) {
    TThreadPool* pool = CurrentPool();
    if (pool != nullptr && value > 0 && value <= MaxConcurrentSearches()) {
        pool->AdjustActiveLimit(2, value);
    }
    Limits().Current = value;
}

TMyThreadBase::TMyThreadBase(TThreadPool& pool, int slotIndex)
    : pool_(pool), slotIndex_(slotIndex) {}

TMyThreadBase::~TMyThreadBase() {
    pool_.ReleaseSlot(slotIndex_);
}

namespace {

// Operating-system threads outlive their workers for a few seconds and take
// the next worker that starts: creating a thread costs more than searching a
// small document, and a run over thousands of them would otherwise be paced
// by thread creation. Each worker still runs alone on a 4 MiB stack and
// destroys itself when its work is done.
class ThreadRecycler {
public:
    void Start(TMyThreadBase* worker, void* (*threadMain)(void*)) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (idle_ > waiting_.size()) {
                waiting_.push_back(worker);
                wake_.notify_one();
                return;
            }
        }
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, 4 * 1024 * 1024);
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        pthread_t thread;
        const int error = pthread_create(&thread, &attributes, threadMain, worker);
        pthread_attr_destroy(&attributes);
        if (error != 0) {
            throw std::system_error(error, std::generic_category(), "pthread_create");
        }
    }

    // Called by a thread whose worker is done: the next worker, or null when
    // none came for a while (the thread then ends).
    TMyThreadBase* Next() {
        std::unique_lock<std::mutex> lock(mutex_);
        ++idle_;
        // The next small document usually comes within microseconds: look a
        // few times before going to sleep, and a wake-up is spared.
        for (int spin = 0; spin < 64 && waiting_.empty(); ++spin) {
            lock.unlock();
            std::this_thread::yield();
            lock.lock();
        }
        wake_.wait_for(lock, std::chrono::seconds(5), [&] { return !waiting_.empty(); });
        --idle_;
        if (waiting_.empty()) {
            return nullptr;
        }
        TMyThreadBase* next = waiting_.front();
        waiting_.pop_front();
        return next;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<TMyThreadBase*> waiting_;
    std::size_t idle_ = 0;
};

// Never destroyed: parked threads may still wait on it while the program ends.
ThreadRecycler& Recycler() {
    static ThreadRecycler* recycler = new ThreadRecycler;
    return *recycler;
}

}  // namespace

void TMyThreadBase::Start() {
    Recycler().Start(this, &TMyThreadBase::ThreadMain);
}

void* TMyThreadBase::ThreadMain(void* first) {
    for (auto* worker = static_cast<TMyThreadBase*>(first); worker != nullptr;
         worker = Recycler().Next()) {
        worker->Execute();
        delete worker;  // frees itself, releasing its slot
    }
    return nullptr;
}

// The pool outlives what is posted: WaitForAll applies every hand-off before
// it returns.
void TMyThread::ReportError(const std::string& line, const std::string& path,
                            const std::string& reason) {
    CurrentBridge().PostToMainThread([&pool = Pool(), error = TErrorLine{line, path, reason}] {
        if (pool.OnError) {
            pool.OnError(error);
        }
    });
}

void TMyThread::DeliverResult() {
    CurrentBridge().PostToMainThread(
        [&pool = Pool(),
         row = TResultRow{Job.FileName, Job.LastModified, Job.SizeText, searcher_->Title,
                          std::move(searcher_->Found), Job.Size, Job.ModificationTime}] {
            if (pool.OnResult) {
                pool.OnResult(row);
            }
        });
}

void TMyThread::SearchOnce() {
    searcher_ = std::make_unique<TRicerche>();
    static_cast<TMatchOptions&>(*searcher_) = Job;
    searcher_->StopFlag = &Pool().StopRequested;
    searcher_->WantsPlace = Job.WantsPlace;
    searcher_->PrepareSearchText(Job.SearchText);
    searcher_->RicercaPerEstensione(Job.FileName);
    switch (searcher_->Outcome) {
        case TSearchOutcome::soFound:
            DeliverResult();
            break;
        case TSearchOutcome::soNotFound:
        case TSearchOutcome::soInterrupted:
            break;
        case TSearchOutcome::soFailed:
        case TSearchOutcome::soUnsupported:
            ReportError(searcher_->ErrorMessage, Job.FileName, searcher_->ErrorReason);
            break;
    }
}

void TMyThread::Execute() {
    // A conversion that could not start for a reason of the moment (no
    // descriptor left) is tried again after a pause, a few times at most and
    // never after an interrupt.
    constexpr int kTries = 3;
    try {
        bool success = true;
        std::string errorText;
        for (int attempt = 1; attempt <= kTries; ++attempt) {
            success = true;
            errorText.clear();
            bool openFailure = false;
            try {
                SearchOnce();
            } catch (const TFileOpenError& e) {
                success = false;
                openFailure = true;
                errorText = e.what();
            } catch (const std::exception& e) {
                success = false;
                errorText = e.what();
            } catch (...) {
                success = false;
                errorText = "errore sconosciuto";
            }
            searcher_.reset();
            // Only an open failure of a document that is there is retried; the
            // document is looked at when that happens, not before every search.
            if (success || !openFailure || attempt == kTries || !PathExists(Job.FileName)) {
                break;
            }
            // Cut short by an interrupt.
            const auto until = std::chrono::steady_clock::now() + RetryPause;
            while (!Pool().StopRequested && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                    std::chrono::milliseconds(100), until - std::chrono::steady_clock::now()));
            }
            if (Pool().StopRequested) {
                success = true;  // interrupted: neither found nor listed
                break;
            }
        }
        if (!success) {
            ReportError("Errore anomalo durante la ricerca per il file: " + Job.FileName +
                            " - Errore: " + errorText,
                        Job.FileName, "Errore anomalo durante la ricerca - Errore: " + errorText);
        }
    } catch (...) {
        try {
            ReportError("Errore anomalo (fase 2) durante la ricerca per il file:");
        } catch (...) {
        }
    }
}

}  // namespace quelvano

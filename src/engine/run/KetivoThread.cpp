/*
 * Searches documents on several pthread workers and brings rows and errors back to the thread that
 * waits in WaitForAll. A worker takes a waiting archive member first, else the next order from the
 * source, and lets its TMyThread search it; the outcome goes through HandOver into a bounded
 * queue, which WaitForAll empties by calling the callbacks on its own thread. lock_ guards the
 * waiting members and the list of threads, handOffLock_ the queue. The source is called outside
 * lock_, by several workers at once, and must bear that. A run is Start, then WaitForAll; the
 * destructor joins the workers.
 */
#include "KetivoThread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "MainThreadBridge.h"
#include "PathNames.h"
#include "PdfConversion.h"
#include "StartupValues.h"

namespace quelvano {

namespace {

// All three are 1 until SetConcurrencyLimits is called. They are atomic because they can be read
// while another thread sets them.
struct ConcurrencyLimits {
    std::atomic<int> Max{1}, Default{1}, Current{1};
};
ConcurrencyLimits& Limits() {
    static ConcurrencyLimits limits;
    return limits;
}

std::atomic<TThreadPool*> currentPool{nullptr};


}  // namespace

void SetConcurrencyLimits(int processors, bool developerMode, bool testRun) {
    // The upper bound keeps 4 * p at 32764 or less. With 8 processors the maximum is 32 and the
    // default 16; developer mode makes both 32, and a test run, tested last, overrides that with
    // 1.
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
    // hardware_concurrency gives 0 when the number is not known.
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

// 0 asks for the process's limits: room for the maximum, but only the default number of slots
// active at first.
TThreadPool::TThreadPool(int requested)
    : capacity_(std::max(requested != 0 ? requested : MaxConcurrentSearches(), 1)),
      activeLimit_(requested != 0 ? requested : DefaultConcurrentSearches()) {
    // Sent through AdjustActiveLimit for its clamp to 1..capacity_; a negative request ends as one
    // slot.
    AdjustActiveLimit(2, activeLimit_);
    // With the room reserved, push_back in StartWorkers cannot fail after a thread has been
    // created, which would leave that thread without anyone to join it.
    threads_.reserve(static_cast<std::size_t>(capacity_));
}

TThreadPool::~TThreadPool() {
    // The searches are told to break off before the workers are told to leave, or the joins would
    // wait for whole documents.
    StopRequested = true;
    {
        // closing_ is set under the lock so that a worker between testing its condition and
        // falling asleep cannot miss the notification below.
        std::lock_guard<std::mutex> guard(lock_);
        closing_ = true;
    }
    slotOpened_.notify_all();
    for (const pthread_t thread : threads_) {
        pthread_join(thread, nullptr);
    }
}

namespace {

// pthread_create passes a single pointer, so pool and slot travel together. The new thread owns
// the object and frees it; StartWorkers does so only when no thread was created.
struct TWorkerStart {
    TThreadPool* Pool;
    int Slot;
};

}  // namespace

void* TThreadPool::ThreadMain(void* context) {
    const TWorkerStart start = *static_cast<TWorkerStart*>(context);
    delete static_cast<TWorkerStart*>(context);
    TThreadPool& pool = *start.Pool;
    std::unique_ptr<TMyThread> worker;
    // An exception must not leave a thread's start function, which would end the process.
    try {
        worker = pool.MakeWorker ? pool.MakeWorker(pool, start.Slot)
                                 : std::make_unique<TMyThread>(pool, start.Slot);
    } catch (...) {
        return nullptr;  // the other slots' workers take the orders
    }
    pool.WorkerLoop(start.Slot, *worker);
    return nullptr;
}

// Called with lock_ held. Creates only the workers that are missing, each one's slot being its
// position in threads_. It never ends any: after a lower limit the workers of the higher slots
// just wait.
void TThreadPool::StartWorkers() {
    const int wanted = std::min(activeLimit_.load(), capacity_);
    while (static_cast<int>(threads_.size()) < wanted) {
        const int slot = static_cast<int>(threads_.size());
        // A document is searched on a 4 MiB stack, whatever the thread library's default.
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, 4 * 1024 * 1024);
        pthread_t thread;
        auto* start = new TWorkerStart{this, slot};
        const int error = pthread_create(&thread, &attributes, &TThreadPool::ThreadMain, start);
        pthread_attr_destroy(&attributes);
        if (error != 0) {
            delete start;
            // Without a single worker nobody would take orders and WaitForAll would wait for a
            // source that is never finished, so this case is an error of the caller's.
            if (threads_.empty()) {
                throw std::system_error(error, std::generic_category(), "pthread_create");
            }
            return;  // the run goes on with the workers it has
        }
        threads_.push_back(thread);
    }
}

void TThreadPool::Start(TJobSource source) {
    // Held until the workers are created: a new one stops at this lock in WorkerLoop and finds the
    // source in place.
    std::lock_guard<std::mutex> guard(lock_);
    source_ = std::move(source);
    started_ = true;
    StartWorkers();
}

// Reads members_, so the caller holds lock_. After an interrupt waiting members no longer count,
// as no worker takes them any more.
bool TThreadPool::Done() const {
    return (sourceDone_.load() || StopRequested.load()) && running_.load() == 0 &&
           (members_.empty() || StopRequested.load());
}

// Called by a worker in the middle of walking an archive, so it refuses instead of blocking. The
// limits are two waiting members for each slot (16 with a capacity of 8) and a total of bytes;
// with fewer than two active slots there is no other worker to help.
bool TThreadPool::OfferMember(const TSearchJob& options, TMemberJob member) {
    const auto bytes = static_cast<std::uint64_t>(std::max<off_t>(member.File->Status().st_size, 0));
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (StopRequested || closing_ || activeLimit_.load() < 2 ||
            members_.size() >= static_cast<std::size_t>(2 * capacity_) ||
            memberBytes_ + bytes > kMostWaitingMemberBytes) {
            return false;
        }
        members_.push_back({options, std::move(member)});
        memberBytes_ += bytes;
    }
    // All are woken, not one: the one might be a slot above the active limit, which would go back
    // to sleep and leave the member lying.
    slotOpened_.notify_all();
    return true;
}

void TThreadPool::WorkerLoop(int slot, TMyThread& worker) {
    std::optional<TWaitingMember> member;
    while (true) {
        {
            std::unique_lock<std::mutex> guard(lock_);
            // A slot at or above the limit sleeps here, which is how a lowered limit takes effect
            // once its present document is finished. A worker stays useful after the source is
            // done, since another may still offer members. After an interrupt they sleep until the
            // pool closes.
            slotOpened_.wait(guard, [&] {
                return closing_ || (slot < activeLimit_.load() && !StopRequested.load() &&
                                    (!sourceDone_.load() || !members_.empty()));
            });
            if (closing_) {
                return;
            }
            // Counted running before it takes an order: WaitForAll never sees
            // the run done while an order is on its way to a worker.
            running_.fetch_add(1);
            // The members of archives being walked come first: they hold
            // memory, and their walker waits when too many do.
            if (!members_.empty()) {
                member.emplace(std::move(members_.front()));
                members_.pop_front();
                // The minimum keeps the unsigned total from wrapping below 0.
                memberBytes_ -= std::min<std::uint64_t>(
                    memberBytes_, static_cast<std::uint64_t>(
                                      std::max<off_t>(member->Member.File->Status().st_size, 0)));
            }
        }
        if (member) {
            worker.ExecuteMember(std::move(member->Options), member->Member);
            // Let go before the worker counts itself out, so that the member's file does not
            // outlast the run WaitForAll sees as done.
            member.reset();
            std::lock_guard<std::mutex> guard(lock_);
            // fetch_sub gives the value before the subtraction: 1 means this was the last worker
            // running.
            if (running_.fetch_sub(1) == 1 && (sourceDone_.load() || StopRequested.load())) {
                CurrentBridge().WakeWaiter();
            }
            continue;
        }
        TSearchJob job;
        bool taken = false;
        try {
            // Called without the lock, so a slow source does not hold up the workers that finish
            // or offer members.
            taken = !StopRequested && !sourceDone_ && source_(job);
        } catch (...) {
            taken = false;
        }
        if (taken) {
            taken_.fetch_add(1);
            worker.Execute(std::move(job));
        } else {
            // One refusal, failure or interrupt ends the source for all workers; none of them asks
            // it again.
            sourceDone_ = true;
        }
        std::lock_guard<std::mutex> guard(lock_);
        // Woken under the lock: once WaitForAll sees the run done, no worker
        // touches the bridge any more.
        if (running_.fetch_sub(1) == 1 && (sourceDone_.load() || StopRequested.load())) {
            CurrentBridge().WakeWaiter();
        }
    }
}

void TThreadPool::WaitForAll() {
    MainThreadBridge& bridge = CurrentBridge();
    // The status bar's pace; hand-offs and the run's end wake the wait sooner.
    constexpr auto kTick = std::chrono::milliseconds(40);
    // The clock's starting point, so that the first pass is already due for a tick.
    auto lastTick = std::chrono::steady_clock::time_point{};
    while (true) {
        bool done = false;
        {
            std::lock_guard<std::mutex> guard(lock_);
            // A pool that was never started counts as done, or this would wait for ever. A worker
            // queues its results before it counts itself out, so once this is true everything is
            // in the queue for the last ApplyHandOffs.
            done = Done() || !started_;
            runningCount_ = running_.load();
        }
        const auto now = std::chrono::steady_clock::now();
        if (done || now - lastTick >= kTick) {
            lastTick = now;
            if (OnTick) {
                OnTick();
            }
            // The orders are all given out and only the running searches are left to wait for.
            if (!done && sourceDone_) {
                ReportWaiting();
            }
        }
        ApplyHandOffs();
        if (done) {
            break;
        }
        // A hand-off period shorter than the tick shortens the wait, so that a batch is not late:
        // 10 ms waits 10, 100 ms waits 40, and none waits 40.
        bridge.WaitForWork(HandOffPeriod.count() > 0 ? std::min(kTick, HandOffPeriod) : kTick);
    }
    // What the last workers handed over.
    bridge.ProcessPendingEvents();
    // Forced, because a batch whose period has not passed would otherwise stay in the queue with
    // no later pass to take it.
    ApplyHandOffs(true);
}

// Blocks the worker while the queue is full, which bounds the memory when the callbacks are slower
// than the searches. It must not be called from the thread that applies the hand-offs: with a full
// queue that thread would wait for itself.
void TThreadPool::Queue(THandOff handOff) {
    bool first = false;
    {
        std::unique_lock<std::mutex> guard(handOffLock_);
        if (handOffs_.size() >= kMostHandOffs) {
            // Woken before waiting, as only the waiting thread can make room.
            CurrentBridge().WakeWaiter();
            handOffsTaken_.wait(guard, [&] { return handOffs_.size() < kMostHandOffs; });
        }
        first = handOffs_.empty();
        handOffs_.push_back(std::move(handOff));
    }
    // One wake per batch is enough: the whole queue is taken at once, and the next hand-off finds
    // it empty again.
    if (first) {
        CurrentBridge().WakeWaiter();
    }
}

void TThreadPool::HandOver(TResultRow row) {
    Queue({true, std::move(row), {}});
}

void TThreadPool::HandOver(TErrorLine error) {
    Queue({false, {}, std::move(error)});
}

void TThreadPool::ApplyHandOffs(bool force) {
    const auto now = std::chrono::steady_clock::now();
    applying_.clear();
    {
        std::lock_guard<std::mutex> guard(handOffLock_);
        // A batch not yet due is taken all the same when workers wait for room.
        if (!force && HandOffPeriod.count() > 0 && now - lastApplied_ < HandOffPeriod &&
            handOffs_.size() < kMostHandOffs) {
            return;
        }
        // The swap is all that happens under the lock, so workers can queue new results while the
        // callbacks below run.
        applying_.swap(handOffs_);
    }
    handOffsTaken_.notify_all();
    if (applying_.empty()) {
        return;
    }
    lastApplied_ = now;
    // Every hand-off is applied, the first failure of one said after.
    std::exception_ptr failure;
    for (const THandOff& handOff : applying_) {
        try {
            if (handOff.IsResult) {
                if (OnResult) {
                    OnResult(handOff.Row);
                }
            } else if (OnError) {
                OnError(handOff.Error);
            }
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    // Told even when a callback failed, since the rest of the batch has been applied.
    if (OnBatchApplied) {
        OnBatchApplied();
    }
    if (failure) {
        // Passes out through WaitForAll to its caller, on the thread that runs the callbacks.
        std::rethrow_exception(failure);
    }
}

void TThreadPool::ReportWaiting() {
    if (OnWaiting) {
        OnWaiting(runningCount_);
    }
}

// Mode 0 lets in one more, 1 one fewer, 2 sets the value. The result is kept within 1..capacity_,
// so lowering from 1 stays at 1. Before Start no worker is created; Start does it with the limit
// found then.
void TThreadPool::AdjustActiveLimit(int mode, int value) {
    int limit = activeLimit_.load();
    if (mode == 0) {
        ++limit;
    } else if (mode == 1) {
        --limit;
    } else if (mode == 2) {
        limit = value;
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        activeLimit_ = std::clamp(limit, 1, capacity_);
        if (started_ && !closing_) {
            try {
                StartWorkers();
            } catch (const std::system_error&) {
                // The slots that have a worker go on.
            }
        }
    }
    // Slots let in again take orders.
    slotOpened_.notify_all();
}

void TThreadPool::CloseAllSlots() {
    // Nobody needs waking: idle workers have nothing left to take, and WaitForAll looks at the
    // flag at its next tick. The threads are joined in the destructor.
    StopRequested = true;
}

TThreadPool* CurrentPool() {
    return currentPool.load();
}
// The pool is not owned. It has to be replaced by nullptr before it is destroyed, since the
// functions below follow the pointer.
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
    // The pool narrows the value further to its own capacity: one made for 4 stays at 4 when 10 is
    // asked for.
    if (pool != nullptr && value > 0 && value <= MaxConcurrentSearches()) {
        pool->AdjustActiveLimit(2, value);
    }
    Limits().Current = value;
}

void TMyThread::ReportError(const std::string& line, const std::string& path,
                            const std::string& reason, const std::string& member) {
    pool_.HandOver(TErrorLine{line, path, reason, member});
}

void TMyThread::Prepare() {
    // One per-file search object for the worker's documents: set and
    // prepared again only for a work order of other options.
    const bool same = searcher_ && Job.SearchText == preparedFor_.SearchText &&
                      static_cast<const TMatchOptions&>(Job) == preparedFor_ &&
                      Job.WantsPlace == preparedFor_.WantsPlace &&
                      Job.ReadScans == preparedFor_.ReadScans &&
                      Job.FileMasks == preparedFor_.FileMasks;
    if (!same) {
        searcher_ = std::make_unique<TRicerche>();
        static_cast<TMatchOptions&>(*searcher_) = Job;
        // The searcher looks at the pool's own flag, so an interrupt reaches it within a document.
        searcher_->StopFlag = &Pool().StopRequested;
        searcher_->WantsPlace = Job.WantsPlace;
        searcher_->ReadScans = Job.ReadScans;
        if (!Job.FileMasks.empty()) {
            searcher_->Masks.emplace(Job.FileMasks);
        }
        searcher_->PrepareSearchText(Job.SearchText);
        // Noted last. If preparing throws, the callers drop the searcher, so a half-prepared one
        // is not taken for ready.
        preparedFor_ = Job;
    }
}

void TMyThread::SearchOnce() {
    Prepare();
    // An archive's members are searched by the other workers too, while it
    // is walked on, when there are others.
    searcher_->Delegate = nullptr;
    if (Pool().ActiveLimit() > 1) {
        searcher_->Delegate = [this](TMemberJob& member) {
            // Cuts off the archive's path and the separator: with the archive "/a/t.zip" (8
            // characters) and "//", "/a/t.zip//offer/p.pdf" leaves "offer/p.pdf".
            member.Member = member.Path.substr(Job.FileName.size() + kMemberSeparator.size());
            return Pool().OfferMember(Job, std::move(member));
        };
    }
    searcher_->RicercaPerEstensione(Job.FileName);
    // An archive's members are results of their own, the archive none.
    if (!searcher_->Members.empty()) {
        for (TMemberOutcome& member : searcher_->Members) {
            if (member.Outcome == TSearchOutcome::soFound) {
                pool_.HandOver(TResultRow{Job.FileName, FormatDateTimeText(member.Modified),
                                          FormatThousands(member.Size), std::move(member.Title),
                                          std::move(member.Found), member.Size, member.Modified,
                                          member.Member});
            } else if (member.Outcome == TSearchOutcome::soFailed) {
                ReportError(member.ErrorMessage, Job.FileName, member.ErrorReason, member.Member);
            }
        }
        return;
    }
    switch (searcher_->Outcome) {
        case TSearchOutcome::soFound:
            // The size and time of the file as it was read, not as it was listed.
            Job.Size = searcher_->FileSize;
            Job.ModificationTime = searcher_->FileModified;
            pool_.HandOver(TResultRow{Job.FileName, FormatDateTimeText(Job.ModificationTime),
                                      FormatThousands(Job.Size), searcher_->Title,
                                      std::move(searcher_->Found), Job.Size,
                                      Job.ModificationTime, {}});
            break;
        case TSearchOutcome::soNotFound:
        case TSearchOutcome::soInterrupted:
            break;
        case TSearchOutcome::soFailed:
        // Listed for a document of its own; a member of an unsupported kind is passed over in the
        // loop above.
        case TSearchOutcome::soUnsupported:
            ReportError(searcher_->ErrorMessage, Job.FileName, searcher_->ErrorReason);
            break;
    }
}

// Searches one member that another worker offered while walking its archive. Job.FileName stays
// the archive's path, and the member's name goes into its own field of the row or error. Nothing
// is tried again here.
void TMyThread::ExecuteMember(TSearchJob options, const TMemberJob& member) {
    Job = std::move(options);
    try {
        Prepare();
        searcher_->SearchMember(Job.FileName, member);
        if (searcher_->Outcome == TSearchOutcome::soFound) {
            pool_.HandOver(TResultRow{Job.FileName, FormatDateTimeText(member.Modified),
                                      FormatThousands(searcher_->FileSize), searcher_->Title,
                                      std::move(searcher_->Found), searcher_->FileSize,
                                      member.Modified, member.Member});
        } else if (searcher_->Outcome == TSearchOutcome::soFailed) {
            ReportError(searcher_->ErrorMessage, Job.FileName, searcher_->ErrorReason,
                        member.Member);
        }
    } catch (const std::exception& e) {
        // Its state after an exception is unknown; Prepare makes a new one for the next order.
        searcher_.reset();
        const std::string path = MemberPath(Job.FileName, member.Member);
        ReportError("Errore anomalo durante la ricerca per il file: " + path + " - Errore: " +
                        e.what(),
                    Job.FileName, std::string("Errore anomalo durante la ricerca - Errore: ") + e.what(),
                    member.Member);
    }
}

void TMyThread::Execute(TSearchJob job) {
    Job = std::move(job);
    // A conversion that could not start for a reason of the moment (no
    // descriptor left) is tried again after a pause, a few times at most and
    // never after an interrupt.
    constexpr int kTries = 3;
    try {
        bool success = true;
        std::string errorText;
        // Three attempts mean at most two pauses. The text is cleared each time, so the report
        // below speaks of the last attempt only.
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
            if (!success) {
                searcher_.reset();  // made anew for the next attempt or document
            }
            // Only an open failure of a document that is there is retried; the
            // document is looked at when that happens, not before every search.
            if (success || !openFailure || attempt == kTries || !PathExists(Job.FileName)) {
                break;
            }
            // Cut short by an interrupt.
            const auto until = std::chrono::steady_clock::now() + RetryPause;
            while (!Pool().StopRequested && std::chrono::steady_clock::now() < until) {
                // Slept in slices of at most 100 ms so that an interrupt is noticed soon: a pause
                // of 250 ms is slept as 100, 100 and 50.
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
        // Reached when even making the report failed, for example for want of memory. The text is
        // short and a second failure is dropped: an exception leaving here would escape WorkerLoop
        // before it counts the worker out.
        try {
            ReportError("Errore anomalo (fase 2) durante la ricerca per il file:");
        } catch (...) {
        }
    }
}

}  // namespace quelvano

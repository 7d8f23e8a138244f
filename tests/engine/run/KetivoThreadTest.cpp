// The worker pool: slots and their workers, the active limit, stop requests
// and the workers' hand-offs to the main thread.
#include "KetivoThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "MainThreadBridge.h"
#include "PdfConversion.h"
#include "TestDir.h"

namespace quelvano {
namespace {

// Workers that hold their document until the test lets them go, and count
// how many documents are searched at once.
struct Gate {
    // Guards the fields below, which workers and the main thread both use while a run is going.
    std::mutex Mutex;
    std::condition_variable Opened;
    // Passes not yet used: each worker that ends takes one, and what is left lets later documents
    // through without waiting.
    int Released = 0;
    int Running = 0;
    int MostAtOnce = 0;
    std::vector<std::pair<int, std::string>> Taken;  // slot, document
    void Release(int count) {
        std::lock_guard<std::mutex> lock(Mutex);
        Released += count;
        Opened.notify_all();
    }
};

class GatedWorker : public TMyThread {
public:
    GatedWorker(TThreadPool& pool, int slot, Gate& gate) : TMyThread(pool, slot), gate_(gate) {}

protected:
    void SearchOnce() override {
        std::unique_lock<std::mutex> lock(gate_.Mutex);
        // Noted before the wait, so a document counts as taken while it is still held at the gate.
        gate_.Taken.emplace_back(SlotIndex(), Job.FileName);
        // The increment comes inside the maximum so that the worker counts itself.
        gate_.MostAtOnce = std::max(gate_.MostAtOnce, ++gate_.Running);
        // The wait gives up the mutex, so other workers can enter and be counted. A stop request
        // ends it too, even with no pass released.
        gate_.Opened.wait(lock, [&] { return gate_.Released > 0 || Pool().StopRequested; });
        // After a stop there may be no pass to take, and the count must not fall below zero.
        if (gate_.Released > 0) {
            --gate_.Released;
        }
        --gate_.Running;
    }

private:
    Gate& gate_;
};

class Pool : public testing::Test {
protected:
    void SetUp() override { SetCurrentBridge(&bridge_); }
    void TearDown() override {
        // The current pool and bridge are set for the whole process, so they are cleared before
        // the next test, which has its own bridge.
        SetCurrentPool(nullptr);
        SetCurrentBridge(nullptr);
    }
    // The pool's workers wait at the gate; made counts them.
    void Gated(TThreadPool& pool) {
        pool.MakeWorker = [this](TThreadPool& p, int slot) {
            ++made_;
            return std::make_unique<GatedWorker>(p, slot, gate_);
        };
    }
    static TSearchJob Order(const std::string& name) {
        TSearchJob job;
        job.FileName = name;
        return job;
    }
    // The work orders of documents d0, d1, ... in turn, count of them.
    static TJobSource Orders(int count) {
        // Copies of the source share this one counter. It is atomic because several workers may
        // ask at once, and fetch_add gives each of them a different number.
        auto next = std::make_shared<std::atomic<int>>(0);
        return [next, count](TSearchJob& job) {
            const int i = next->fetch_add(1);
            if (i >= count) {
                return false;
            }
            job = Order("d" + std::to_string(i));
            return true;
        };
    }
    // Waits (events handled) until the condition holds.
    void Until(const std::function<bool()>& condition) {
        // The main thread must keep serving the bridge here, or calls handed to it by workers
        // would stay queued.
        while (!condition()) {
            bridge_.WaitForWork(std::chrono::milliseconds(5));
        }
    }
    int Taken() {
        // The mutex is not recursive, so this must not be called by a thread that already holds
        // it.
        std::lock_guard<std::mutex> lock(gate_.Mutex);
        return static_cast<int>(gate_.Taken.size());
    }
    // Bridge and gate belong to the fixture and so outlive the pools, which are locals of the
    // tests and whose workers refer to the gate.
    TQueueBridge bridge_;
    Gate gate_;
    std::atomic<int> made_{0};
};

TEST_F(Pool, AtMostTheActiveLimitAtOnceEachSlotsWorkerTakingDocumentAfterDocument) {
    TThreadPool pool(3);
    Gated(pool);
    pool.Start(Orders(40));
    Until([&] { return Taken() == 3; });
    EXPECT_EQ(pool.RunningCount(), 3);
    EXPECT_EQ(pool.Taken(), 3u);
    // One pass lets one document end, so the number taken goes from 3 to 4 while three are still
    // running.
    gate_.Release(1);  // one of the three ends, whichever: its slot takes the next
    Until([&] { return Taken() == 4; });
    EXPECT_EQ(pool.RunningCount(), 3);
    // More passes than documents left, so nobody waits at the gate from here on.
    gate_.Release(1000);
    pool.OnWaiting = [](int running) { EXPECT_LE(running, 3); };
    pool.WaitForAll();
    EXPECT_EQ(pool.RunningCount(), 0);
    EXPECT_EQ(Taken(), 40);
    // Read without the mutex, which is possible only because WaitForAll has returned and no worker
    // is searching.
    EXPECT_EQ(gate_.MostAtOnce, 3);
    // Three workers for forty documents, each in its slot.
    EXPECT_EQ(made_, 3);
    for (const auto& [slot, document] : gate_.Taken) {
        EXPECT_GE(slot, 0);
        EXPECT_LT(slot, 3);
    }
}

TEST_F(Pool, ActiveLimitFollowsTheConcurrencySettingWithinCapacity) {
    SetConcurrencyLimits(4, false, false);
    EXPECT_EQ(MaxConcurrentSearches(), 16);
    EXPECT_EQ(DefaultConcurrentSearches(), 8);
    {
        TThreadPool pool(8);
        Gated(pool);
        // The setting is changed through a free function, which reaches this pool only as the
        // current one.
        SetCurrentPool(&pool);
        SetConcurrentSearches(2);
        pool.Start(Orders(10));
        // The pool has room for 8, but the setting of 2 holds it to two documents.
        Until([&] { return Taken() == 2; });
        // Raised during the run: more documents at once.
        SetConcurrentSearches(5);
        EXPECT_EQ(pool.ActiveLimit(), 5);
        Until([&] { return Taken() == 5; });
        gate_.Release(1000);
        pool.WaitForAll();
        EXPECT_EQ(gate_.MostAtOnce, 5);
        // The pool cannot go beyond its 8 slots, while the setting itself keeps the 12 asked for.
        SetConcurrentSearches(12);
        EXPECT_EQ(pool.ActiveLimit(), 8);
        EXPECT_EQ(CurrentConcurrentSearches(), 12);
        pool.AdjustActiveLimit(1, 0);
        EXPECT_EQ(pool.ActiveLimit(), 7);
        pool.AdjustActiveLimit(2, -5);
        EXPECT_EQ(pool.ActiveLimit(), 1);
        // The pool ends with this block, so the pointer to it is cleared here; TearDown would come
        // too late for the calls below.
        SetCurrentPool(nullptr);
    }

    SetConcurrencyLimits(2, true, false);
    EXPECT_EQ(DefaultConcurrentSearches(), 8);
    SetConcurrencyLimits(2, true, true);
    EXPECT_EQ(MaxConcurrentSearches(), 1);
    EXPECT_EQ(CurrentConcurrentSearches(), 1);
}

TEST_F(Pool, AStopRequestEndsTheWaitAndNoOrderIsTakenAfterIt) {
    TThreadPool pool(2);
    Gated(pool);
    pool.Start(Orders(100));
    // The interrupt arrives as an event while the main thread waits for the
    // workers; the documents in progress see it and end.
    std::thread clicker([&] {
        // A worker keeps the mutex from noting its document until it waits. Once this sees 2, both
        // are waiting and neither can miss the notification.
        while (Taken() < 2) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        bridge_.RunOnMainThread([&] {
            // The flag is set before the notification, since a woken worker looks at it again and
            // would otherwise go back to waiting.
            pool.StopRequested = true;
            gate_.Opened.notify_all();
        });
    });
    pool.WaitForAll();
    // The thread uses locals of this test by reference, so it must end before they go.
    clicker.join();
    EXPECT_TRUE(pool.StopRequested);
    // Of the 100 orders only the two in progress were ever taken; the other 98 are passed over.
    EXPECT_EQ(Taken(), 2);
    EXPECT_EQ(pool.RunningCount(), 0);
}

TEST_F(Pool, WorkersHandResultsAndErrorsToTheMainThread) {
    test::TestDir t;
    const std::string found = t.File("si.txt", "c'è la parola\n");
    const std::string deleted = t.Path("cancellato.txt");  // gone since the listing
    TThreadPool pool(2);
    std::vector<std::string> results, errors;
    const auto mainThread = std::this_thread::get_id();
    pool.OnResult = [&](const TResultRow& row) {
        // Results arrive on the main thread, which is why a plain vector without a lock is enough.
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        results.push_back(row.FileName + " " + row.SizeText);  // the size as it was read
    };
    pool.OnError = [&](const TErrorLine& error) { errors.push_back(error.Line); };
    const std::vector<std::string> files{found, deleted};
    auto next = std::make_shared<std::atomic<std::size_t>>(0);
    // The counter is captured by value to share its ownership. The rest is captured by reference
    // and must live until WaitForAll returns.
    pool.Start([&, next](TSearchJob& job) {
        const std::size_t i = next->fetch_add(1);
        if (i >= files.size()) {
            return false;
        }
        job = Order(files[i]);
        job.SearchText = "PAROLA";
        return true;
    });
    pool.WaitForAll();
    // The file is 15 bytes long: 14 characters with the line feed, and "è" takes two bytes.
    // "PAROLA" finding "parola" shows that case is ignored unless the job says otherwise.
    EXPECT_EQ(results, (std::vector<std::string>{found + " 15"}));
    EXPECT_EQ(errors,
              (std::vector<std::string>{"Errore nell'apertura del file: \"" + deleted +
                                        "\"  (No such file or directory)"}));
}

// A worker whose every attempt fails as a conversion that cannot start.
class NeverStarting : public TMyThread {
public:
    NeverStarting(TThreadPool& pool, int slot, std::atomic<int>& tries, bool stopAfterFirst)
        : TMyThread(pool, slot), tries_(tries), stopAfterFirst_(stopAfterFirst) {}

protected:
    void SearchOnce() override {
        // The increment stands first so that every attempt is counted, also when no stop is
        // wanted.
        if (++tries_ == 1 && stopAfterFirst_) {
            Pool().StopRequested = true;
        }
        throw TFileOpenError("pipe");
    }

private:
    std::atomic<int>& tries_;
    bool stopAfterFirst_;
};

TEST_F(Pool, ADocumentThatCannotStartIsTriedAFewTimesAndNotAfterAnInterrupt) {
    test::TestDir t;
    const std::string doc = t.File("d.pdf", "%PDF");
    for (const bool interrupted : {false, true}) {
        TThreadPool pool(1);
        std::vector<std::string> errors;
        pool.OnError = [&](const TErrorLine& error) { errors.push_back(error.Line); };
        std::atomic<int> tries{0};
        pool.MakeWorker = [&](TThreadPool& p, int slot) {
            auto worker = std::make_unique<NeverStarting>(p, slot, tries, interrupted);
            // With 60000 ms, a pause that did not end at the stop request would hold the test for
            // a minute. The 10 ms keep the case with real retries short.
            worker->RetryPause = std::chrono::milliseconds(interrupted ? 60000 : 10);
            return worker;
        };
        // A plain flag is enough here, as the pool has one slot and so one worker asking.
        pool.Start([&, given = false](TSearchJob& job) mutable {
            if (given) {
                return false;
            }
            given = true;
            job = Order(doc);
            return true;
        });
        pool.WaitForAll();
        if (interrupted) {
            EXPECT_EQ(tries, 1);
            // An interrupted document is dropped silently: the user asked for the stop, so its
            // failed attempt is not reported.
            EXPECT_EQ(errors, std::vector<std::string>{});
        } else {
            // Three attempts but one error line: the failures before the last are not reported.
            EXPECT_EQ(tries, 3);
            ASSERT_EQ(errors.size(), 1u);
            // Searching backwards from position 0 can match only at the start, so this checks the
            // beginning and leaves the end of the message open.
            EXPECT_EQ(errors[0].rfind("Errore anomalo durante la ricerca per il file: " + doc, 0),
                      0u);
        }
    }
}

}  // namespace
}  // namespace quelvano

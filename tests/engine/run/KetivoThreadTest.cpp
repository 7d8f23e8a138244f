// The worker pool: slots, the active limit, stop requests and the workers'
// hand-offs to the main thread.
#include "KetivoThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "MainThreadBridge.h"
#include "PdfConversion.h"
#include "TestDir.h"

namespace quelvano {
namespace {

// Workers that hold their slot until the test lets them go.
struct Gate {
    std::mutex Mutex;
    std::condition_variable Opened;
    int Released = 0;
    void Release(int count) {
        std::lock_guard<std::mutex> lock(Mutex);
        Released += count;
        Opened.notify_all();
    }
};

class GatedWorker : public TMyThreadBase {
public:
    GatedWorker(TThreadPool& pool, int slot, Gate& gate) : TMyThreadBase(pool, slot), gate_(gate) {}

protected:
    void Execute() override {
        std::unique_lock<std::mutex> lock(gate_.Mutex);
        gate_.Opened.wait(lock, [&] { return gate_.Released > 0; });
        --gate_.Released;
    }

private:
    Gate& gate_;
};

class Pool : public testing::Test {
protected:
    void SetUp() override { SetCurrentBridge(&bridge_); }
    void TearDown() override {
        SetCurrentPool(nullptr);
        SetCurrentBridge(nullptr);
    }
    void StartGated(TThreadPool& pool, int slot) {
        auto* worker = new GatedWorker(pool, slot, gate_);
        pool.AttachWorker(slot, worker);
        worker->Start();
    }
    TQueueBridge bridge_;
    Gate gate_;
};

TEST_F(Pool, SlotsAreHandedOutInOrderAndReusedWhenReleased) {
    TThreadPool pool(3);
    std::vector<int> slots;
    for (int i = 0; i < 3; ++i) {
        slots.push_back(pool.ReserveSlot());
        StartGated(pool, slots.back());
    }
    EXPECT_EQ(slots, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(pool.TryReserveSlot(), -1);
    EXPECT_EQ(pool.RunningCount(), 3);

    gate_.Release(1);  // one of the three ends, whichever
    const int fourth = pool.ReserveSlot();
    EXPECT_GE(fourth, 0);
    EXPECT_LT(fourth, 3);
    StartGated(pool, fourth);
    gate_.Release(3);
    pool.OnWaiting = [](int running) { EXPECT_GT(running, 0); };
    pool.WaitForAll();
    EXPECT_EQ(pool.RunningCount(), 0);
}

TEST_F(Pool, ActiveLimitFollowsTheConcurrencySettingWithinCapacity) {
    SetConcurrencyLimits(4, false, false);
    EXPECT_EQ(MaxConcurrentSearches(), 16);
    EXPECT_EQ(DefaultConcurrentSearches(), 8);
    TThreadPool pool(8);
    SetCurrentPool(&pool);
    SetConcurrentSearches(2);
    EXPECT_EQ(pool.TryReserveSlot(), 0);
    EXPECT_EQ(pool.TryReserveSlot(), 1);
    EXPECT_EQ(pool.TryReserveSlot(), -1);
    SetConcurrentSearches(12);
    EXPECT_EQ(pool.ActiveLimit(), 8);
    EXPECT_EQ(CurrentConcurrentSearches(), 12);
    pool.AdjustActiveLimit(1, 0);
    EXPECT_EQ(pool.ActiveLimit(), 7);
    pool.AdjustActiveLimit(2, -5);
    EXPECT_EQ(pool.ActiveLimit(), 1);

    SetConcurrencyLimits(2, true, false);
    EXPECT_EQ(DefaultConcurrentSearches(), 8);
    SetConcurrencyLimits(2, true, true);
    EXPECT_EQ(MaxConcurrentSearches(), 1);
    EXPECT_EQ(CurrentConcurrentSearches(), 1);
}

TEST_F(Pool, AStopRequestEndsTheWaitForASlot) {
    TThreadPool pool(1);
    StartGated(pool, pool.ReserveSlot());
    // The interrupt arrives as an event while the main thread waits.
    std::thread clicker([&] { bridge_.RunOnMainThread([&] { pool.StopRequested = true; }); });
    const int slot = pool.ReserveSlot();
    EXPECT_EQ(slot, -1);
    EXPECT_TRUE(pool.StopRequested);
    clicker.join();
    gate_.Release(1);
    pool.WaitForAll();
}

TEST_F(Pool, WorkersHandResultsAndErrorsToTheMainThread) {
    test::TestDir t;
    const std::string found = t.File("si.txt", "c'è la parola\n");
    const std::string deleted = t.Path("cancellato.txt");  // gone since the listing
    TThreadPool pool(2);
    std::vector<std::string> results, errors;
    const auto mainThread = std::this_thread::get_id();
    pool.OnResult = [&](const TResultRow& row) {
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        results.push_back(row.FileName + " " + row.SizeText);
    };
    pool.OnError = [&](const TErrorLine& error) { errors.push_back(error.Line); };
    for (const std::string& file : {found, deleted}) {
        const int slot = pool.ReserveSlot();
        auto* worker = new TMyThread(pool, slot);
        worker->Job.SearchText = "PAROLA";
        worker->Job.FileName = file;
        worker->Job.SizeText = "14";
        pool.AttachWorker(slot, worker);
        worker->Start();
    }
    pool.WaitForAll();
    EXPECT_EQ(results, (std::vector<std::string>{found + " 14"}));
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
        const int slot = pool.ReserveSlot();
        auto* worker = new NeverStarting(pool, slot, tries, interrupted);
        worker->Job.FileName = doc;
        worker->RetryPause = std::chrono::milliseconds(interrupted ? 60000 : 10);
        pool.AttachWorker(slot, worker);
        worker->Start();
        pool.WaitForAll();
        if (interrupted) {
            EXPECT_EQ(tries, 1);
            EXPECT_EQ(errors, std::vector<std::string>{});
        } else {
            EXPECT_EQ(tries, 3);
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].rfind("Errore anomalo durante la ricerca per il file: " + doc, 0),
                      0u);
        }
    }
}

}  // namespace
}  // namespace quelvano

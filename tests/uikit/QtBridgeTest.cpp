#include <gtest/gtest.h>
#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <thread>

#include "QtBridge.h"

namespace quelvano {
namespace {

using namespace std::chrono_literals;

// A wait with a limit far beyond what the test needs: returning long before
// it shows that the wake-up reached the main thread (a lost one would sit out
// the whole limit).
constexpr auto kLimit = 30s;

TEST(QtBridge, WorkerHandOffRunsOnTheMainThreadDuringAWait) {
    TQtBridge bridge;
    for (int round = 0; round < 50; ++round) {
        std::atomic<bool> applied{false};
        std::thread::id ranOn;
        std::thread worker([&] {
            std::this_thread::sleep_for(round % 2 == 0 ? 0ms : 2ms);
            bridge.RunOnMainThread([&] { ranOn = std::this_thread::get_id(); });
            applied = true;
        });
        const auto start = std::chrono::steady_clock::now();
        while (!applied) {
            bridge.WaitForWork(kLimit);
        }
        worker.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, kLimit / 3) << round;
        EXPECT_EQ(ranOn, std::this_thread::get_id());
    }
}

TEST(QtBridge, WakeWaiterEndsAWaitEarly) {
    TQtBridge bridge;
    for (int round = 0; round < 50; ++round) {
        bridge.ProcessPendingEvents();  // alternately just after a full turn and long after
        if (round % 2 == 1) {
            std::this_thread::sleep_for(30ms);
        }
        std::thread worker([&] {
            std::this_thread::sleep_for(1ms);
            bridge.WakeWaiter();
        });
        const auto start = std::chrono::steady_clock::now();
        bridge.WaitForWork(kLimit);
        worker.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, kLimit / 3) << round;
    }
}

}  // namespace
}  // namespace quelvano

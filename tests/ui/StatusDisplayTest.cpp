/*
 * Drives a status display over a real status bar and progress bar, feeding it run states by hand.
 * Each test assigns the shared progress value, then calls SetText or Show, which reads it through
 * a callback. No search runs, so only the assigned state decides what appears.
 */
#include "StatusDisplay.h"

#include <QProgressBar>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

namespace quelvano {
namespace {

struct StatusDisplay : testing::Test {
    QStatusBar bar;
    QProgressBar* progressBar = new QProgressBar(&bar);
    // Declared after both widgets because it takes references to them, and so destroyed before
    // them.
    TStatusDisplay status{bar, *progressBar};
    TRunProgress progress;

    void SetUp() override {
        bar.addPermanentWidget(progressBar);
        // A child widget reports isVisible() only while its parent is shown.
        bar.show();
        status.Progress = [this] { return progress; };
    }
};

TEST_F(StatusDisplay, OutsideARunEveryTextShowsAtOnceAndTheBarIsHidden) {
    status.SetText("uno");
    status.SetText("due");
    EXPECT_EQ(bar.currentMessage(), "due");
    EXPECT_FALSE(progressBar->isVisible());
}

TEST_F(StatusDisplay, DuringARunTextsShowAtMostEveryPeriodAndTheLastOneStays) {
    progress = {true, true, 0, 0};
    status.SetText("primo");
    EXPECT_EQ(bar.currentMessage(), "primo");
    status.SetText("secondo");
    status.SetText("terzo");
    EXPECT_EQ(status.Text(), "terzo");
    EXPECT_EQ(bar.currentMessage(), "primo");
    // Waiting runs the event loop, which lets the held-back text appear; "secondo" was already
    // replaced.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.currentMessage() == "terzo"; }, 1000));
}

TEST_F(StatusDisplay, TheBarMovesWhileListingThenCountsTheDocumentsHandedOut) {
    progress = {true, true, 0, 0};
    status.Show();
    EXPECT_TRUE(progressBar->isVisible());
    EXPECT_EQ(progressBar->maximum(), 0);  // no total yet
    progress = {true, true, 3, 6};
    status.Show();
    EXPECT_EQ(progressBar->maximum(), 6);
    EXPECT_EQ(progressBar->value(), 3);
    progress = {true, false, 0, 0};  // the run core is done, the window not yet
    status.Show();
    EXPECT_FALSE(progressBar->isVisible());
}

}  // namespace
}  // namespace quelvano

// The run shared by the window and the command line: dispatch order, status
// texts, interrupts and the clean-up after an error.
#include "SearchRunCore.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "MainThreadBridge.h"
#include "TestDir.h"

namespace quelvano {
namespace {

class RunCore : public testing::Test {
protected:
    void SetUp() override {
        SetCurrentBridge(&bridge_);
        for (int i = 0; i < 5; ++i) {
            files_.push_back(t_.File("d/f" + std::to_string(i) + ".txt",
                                     i % 2 == 0 ? "qui c'è la parola\n" : "niente\n"));
        }
        run_.Directories = {t_.Path("d") + "/"};
        run_.FileMasks = "*.txt;*.odt;";
        run_.ConcurrentSearches = 3;
        run_.ReadJobOptions = [] {
            TSearchJob job;
            job.SearchText = "parola";
            return job;
        };
        run_.OnResult = [&](const TResultRow& row) { found_.push_back(row.FileName); };
        run_.OnError = [&](const TErrorLine& error) { errors_.push_back(error.Line); };
        run_.OnStatus = [&](const std::string& text) { statuses_.push_back(text); };
        run_.OnDispatch = [&](std::size_t index, const std::string&) {
            dispatched_.push_back(index);
            EXPECT_LE(CurrentPool()->RunningCount(), 3);
        };
    }
    void TearDown() override { SetCurrentBridge(nullptr); }

    TQueueBridge bridge_;
    test::TestDir t_;
    TSearchRunCore run_;
    std::vector<std::string> files_, found_, errors_, statuses_;
    std::vector<std::size_t> dispatched_;
};

TEST_F(RunCore, DispatchesInListOrderWithinTheSlotsAndReportsEveryStep) {
    run_.Run();
    // The first document taken and the last are told, in the list's order.
    ASSERT_GE(dispatched_.size(), 2u);
    EXPECT_EQ(dispatched_.front(), 0u);
    EXPECT_EQ(dispatched_.back(), 4u);
    EXPECT_TRUE(std::is_sorted(dispatched_.begin(), dispatched_.end()));
    std::sort(found_.begin(), found_.end());
    EXPECT_EQ(found_, (std::vector<std::string>{files_[0], files_[2], files_[4]}));
    EXPECT_TRUE(errors_.empty());
    EXPECT_EQ(run_.Total(), "5");
    EXPECT_FALSE(run_.Interrupted());
    EXPECT_EQ(statuses_.front(), "Creazione dell'elenco dei files su cui fare la ricerca");
    EXPECT_NE(std::find(statuses_.begin(), statuses_.end(), "1/5  -  " + files_[0]),
              statuses_.end());
    EXPECT_NE(std::find_if(statuses_.begin(), statuses_.end(),
                           [&](const std::string& s) {
                               return s.rfind("5/5  -  " + files_[4] + "    (", 0) == 0 &&
                                      s.size() > 6 && s.substr(s.size() - 7) == " bytes)";
                           }),
              statuses_.end());
    EXPECT_EQ(CurrentPool(), nullptr);
}

// The listing does not stat the files (a stat of every file costs more than
// the listing): a found row has the size and time of the file as it was read.
TEST_F(RunCore, AFoundRowHasTheSizeAndTimeOfTheFileAsItWasRead) {
    std::vector<TResultRow> rows;
    run_.OnResult = [&](const TResultRow& row) { rows.push_back(row); };
    run_.Run();
    ASSERT_EQ(rows.size(), 3u);
    for (const TResultRow& row : rows) {
        struct stat st;
        ASSERT_EQ(::stat(row.FileName.c_str(), &st), 0);
        EXPECT_EQ(row.Size, st.st_size) << row.FileName;
        EXPECT_EQ(row.SizeText, FormatThousands(st.st_size)) << row.FileName;
        EXPECT_EQ(row.ModificationTime, st.st_mtim.tv_sec) << row.FileName;
        EXPECT_EQ(row.LastModified, FormatDateTimeText(st.st_mtim.tv_sec)) << row.FileName;
    }
}

TEST_F(RunCore, InterruptDuringTheListingStartsNoWorker) {
    run_.OnFileListed = [&](const std::string&) { run_.Interrupt(); };
    run_.Run();
    EXPECT_TRUE(run_.Interrupted());
    EXPECT_TRUE(dispatched_.empty());
    EXPECT_LE(run_.FileCount(), 1u);
    EXPECT_TRUE(found_.empty());
}

TEST_F(RunCore, AnInterruptBeforeTheRunIsNotForgotten) {
    run_.Interrupt();
    run_.Run();
    EXPECT_TRUE(run_.Interrupted());
    EXPECT_TRUE(dispatched_.empty());
    EXPECT_TRUE(found_.empty());
}

TEST_F(RunCore, InterruptDuringTheDispatchPassesOverTheRest) {
    // The interrupt comes as the second document is taken (by the one
    // worker: several take documents at the same moment).
    run_.ConcurrentSearches = 1;
    run_.PassesFilter = [&](const std::string& path) {
        if (path == files_[1]) {
            run_.Interrupt();
        }
        return true;
    };
    run_.Run();
    EXPECT_TRUE(run_.Interrupted());
    EXPECT_EQ(run_.FileCount(), 5u);
    ASSERT_FALSE(dispatched_.empty());
    EXPECT_LE(dispatched_.back(), 1u);
    for (const std::string& found : found_) {
        EXPECT_TRUE(found == files_[0]) << found;  // nothing after the second was searched
    }
}

TEST_F(RunCore, AnEnumerationErrorLeavesNothingBehind) {
    run_.FileMasks = "rep[.txt;";
    EXPECT_THROW(run_.Run(), TMaskError);
    EXPECT_EQ(CurrentPool(), nullptr);
    EXPECT_TRUE(dispatched_.empty());
}

}  // namespace
}  // namespace quelvano

namespace quelvano {
namespace {

TEST(WaitingStatusText, OneJobIsSingular) {
    EXPECT_EQ(WaitingStatusText(1),
              "In attesa che i lavori in sospeso terminino (1 lavoro ancora in esecuzione)");
    EXPECT_EQ(WaitingStatusText(3),
              "In attesa che i lavori in sospeso terminino (3 lavori ancora in esecuzione)");
}

}  // namespace
}  // namespace quelvano

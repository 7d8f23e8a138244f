/*
 * Checks the text forms of numbers and dates and the ordering of the file list against fixed
 * expected values. The formatting tests call free functions, and the one for dates changes the
 * process-wide time zone and then puts it back. The list test builds up one TRunFileList step by
 * step, so each expectation depends on the additions, reads and removal before it.
 */
#include "SearchRecords.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <vector>

namespace quelvano {
namespace {

// INT64_MIN is the hard case: its magnitude does not fit in an int64_t, so plain negation would
// overflow.
TEST(FormatThousands, GroupsDigitsByThreeWithDots) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1.000"},
        {1234, "1.234"},
        {1234567, "1.234.567"},
        {1234567890, "1.234.567.890"},
        {-1234, "-1.234"},
        {INT64_MIN, "-9.223.372.036.854.775.808"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(FormatThousands(value), text);
    }
}

TEST(FormatDateTimeText, DayMonthYearHourMinuteSecondInLocalTime) {
    const char* previous = std::getenv("TZ");
    // The value is copied because setenv may invalidate the pointer from getenv. Afterwards that
    // pointer only tells whether TZ was set at all.
    const std::string saved = previous ? previous : "";
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);  // Rome, without needing tzdata
    tzset();
    // 5 March 2021 13:07:09 UTC is 14:07:09 in Rome.
    EXPECT_EQ(FormatDateTimeText(1614949629, "/", ":"), "05/03/2021 14:07:09");
    EXPECT_EQ(FormatDateTimeText(1614949629, ".", "."), "05.03.2021 14.07.09");
    if (previous) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

TEST(FormatDateTimeText, SeparatorsComeFromTheLocaleFormats) {
    const struct {
        const char *Date, *Time, *DateSep, *TimeSep;
    } cases[] = {
        {"%d/%m/%Y", "%H:%M:%S", "/", ":"},  // it_IT
        {"%d.%m.%Y", "%T", ".", ":"},        // de_DE; %T has no separator of its own
        {"%Y-%m-%d", "%H.%M.%S", "-", "."},
        {"%m/%d/%y", "%r", "/", ":"},  // C locale
        {"%F", "", "/", ":"},
        {"%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5", "%H\xE6\x99\x82%M", "/", ":"},
    };
    // Formats without a single-byte separator of their own, such as %F, the empty text and the one
    // with multi-byte characters between the fields, give "/" and ":".
    for (const auto& c : cases) {
        const DateTimeSeparators s = SeparatorsFromFormats(c.Date, c.Time);
        EXPECT_EQ(s.Date, c.DateSep) << c.Date;
        EXPECT_EQ(s.Time, c.TimeSep) << c.Time;
    }
}

std::vector<std::string> Paths(const TRunFileList& list) {
    std::vector<std::string> out;
    for (const auto& entry : list) {
        out.push_back(entry.Path);
    }
    return out;
}

TEST(TRunFileList, SortsIgnoringCaseAndKeepsNamesThatDifferInCase) {
    TRunFileList list;
    list.Add("/d/b.odt", {1, 10, 0});
    list.Add("/d/a.odt", {2, 20, 0});
    list.Add("/d/A.odt", {3, 30, 0});
    list.Add("/D/c.odt", {4, 40, 0});
    list.Add("/d/a.odt", {5, 50, 0});  // byte-equal: ignored, the first stays
    // Names equal but for case are ordered by their bytes, "A" before "a", whatever the order of
    // adding.
    EXPECT_EQ(Paths(list),
              (std::vector<std::string>{"/d/A.odt", "/d/a.odt", "/d/b.odt", "/D/c.odt"}));
    EXPECT_EQ(list.Info(1).Size, 20);

    // Entries added after a read merge into the order; duplicates of settled
    // entries are still ignored.
    list.Add("/d/0.odt", {6, 60, 0});
    list.Add("/d/b.odt", {7, 70, 0});
    EXPECT_EQ(list.Count(), 5u);
    EXPECT_EQ(list.Path(0), "/d/0.odt");
    EXPECT_EQ(list.Info(list.IndexOf("/d/b.odt")).Size, 10);

    // Sorting ignores case but lookup does not, so "/d/B.odt" is absent although "/d/b.odt" is
    // there.
    EXPECT_EQ(list.IndexOf("/d/B.odt"), -1);
    list.Remove(static_cast<std::size_t>(list.IndexOf("/d/A.odt")));
    EXPECT_EQ(Paths(list),
              (std::vector<std::string>{"/d/0.odt", "/d/a.odt", "/d/b.odt", "/D/c.odt"}));
}

}  // namespace
}  // namespace quelvano

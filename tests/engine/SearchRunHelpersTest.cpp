#include "SearchRunHelpers.h"

#include <gtest/gtest.h>

namespace quelvano {
namespace {

TEST(NormaliseStartDirectories, SortsDropsDuplicatesAndNestedDirectories) {
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b;/a;/c/", "/a/;/c/;"},
        {"/srv/archive;/home/a/docs", "/home/a/docs/;/srv/archive/;"},
        {"/x/;/x", "/x/;"},
        // Linux tells folders apart by case: both are searched.
        {"/x/;/X/", "/X/;/x/;"},
        {"/a/;/A/b/;/a/c/", "/a/;/A/b/;"},
        {"/a;;/b", ";/a/;/b/;"},  // an inner empty piece is kept
        {"/a;/b;", "/a/;/b/;"},   // a trailing one is not
        {"/ab;/a", "/a/;/ab/;"},  // a longer name is not a subdirectory
        {"/;/home", "/;"},
        {"", ""},
    };
    for (const auto& [typed, expected] : cases) {
        EXPECT_EQ(NormaliseStartDirectories(typed), expected) << typed;
    }
}

TEST(BuildFileMasks, PatternPlusEachTickedExtension) {
    EXPECT_EQ(BuildFileMasks({".odt", ".txt"}, "*"), "*.odt;*.txt;");
    EXPECT_EQ(BuildFileMasks({".odt"}, "offerta*"), "offerta*.odt;");
    EXPECT_EQ(BuildFileMasks({}, "*"), "");
}

}  // namespace
}  // namespace quelvano

TEST(DurationText, PartsInItalianWithoutTheZeroOnes) {
    struct Case {
        std::int64_t Milliseconds;
        const char* Expected;
    } cases[] = {
        {65'120, "1 minuto, 5 secondi, 120 millesimi"},
        {2 * 3'600'000, "2 ore"},
        {86'400'000 + 3'600'000, "1 giorno, 1 ora"},
        {0, ""},
        {1, "1 millesimo"},
        {1'000, "1 secondo"},
        {10 * 86'400'000LL + 61'001, "10 giorni, 1 minuto, 1 secondo, 1 millesimo"},
        // Only the first two digits of the days count.
        {123 * 86'400'000LL, "12 giorni"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quelvano::DurationText(c.Milliseconds), c.Expected) << c.Milliseconds;
    }
}

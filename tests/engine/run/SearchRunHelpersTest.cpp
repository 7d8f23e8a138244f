#include "SearchRunHelpers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "TestDir.h"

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

// A folder whose name holds ";" is one folder; folders written differently
// ("." and the current folder's path, "sub" inside ".") are compared as the
// absolute folders they name, and kept as typed.
TEST(NormaliseStartDirectories, NamesOfExistingFoldersAndRelativePieces) {
    test::TestDir t;
    const std::string odd = t.Dir("x/a;b");
    t.Dir("x/a");
    t.Dir("sub");
    char before[4096];
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(::chdir(t.Root().c_str()), 0);
    const std::string x = t.Path("x");
    const std::pair<std::string, std::string> cases[] = {
        {odd, odd + "/;"},
        {odd + ";" + t.Path("sub"), t.Path("sub") + "/;" + odd + "/;"},
        // Only what no folder's name explains is parted.
        {x + "/a;c", "c/;" + x + "/a/;"},
        {".;sub", "./;"},
        {"sub;" + t.Root(), t.Root() + "/;"},
        {".;" + t.Root(), "./;"},
        {"sub/../sub;sub", "sub/../sub/;"},
    };
    for (const auto& [typed, expected] : cases) {
        EXPECT_EQ(NormaliseStartDirectories(typed), expected) << typed;
    }
    EXPECT_EQ(StartDirectoryList(odd), std::vector<std::string>{odd + "/"});
    EXPECT_EQ(AbsoluteStartDirectories("sub;/srv;.;a;b;"),
              t.Path("sub") + ";/srv;" + t.Root() + ";" + t.Path("a") + ";" + t.Path("b") + ";");
    EXPECT_EQ(AbsoluteStartDirectories("x/a;b"), odd);
    EXPECT_EQ(AbsoluteStartDirectories(""), "");
    ASSERT_EQ(::chdir(before), 0);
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

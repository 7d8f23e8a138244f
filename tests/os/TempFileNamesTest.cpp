/*
 * Checks the shape of the names UniqueTempFileName makes, and that a second call with the same
 * arguments gives another name once the first file exists.
 */
#include "TempFileNames.h"

#include <gtest/gtest.h>

#include <fstream>

#include "TestDir.h"

namespace quelvano {
namespace {

using test::TestDir;

TEST(UniqueTempFileName, NamesThatDoNotExistYet) {
    TestDir t;
    const std::string first = UniqueTempFileName(t.Root(), "pre", "sh");
    // Searching from position 0 backwards can match only at the start.
    EXPECT_EQ(first.rfind(t.Root() + "/pre", 0), 0u);
    EXPECT_EQ(first.substr(first.size() - 3), ".sh");
    EXPECT_EQ(first.size(), (t.Root() + "/pre").size() + 23 + 3);
    std::ofstream(first).put('x');
    const std::string second = UniqueTempFileName(t.Root(), "pre", "sh");
    EXPECT_NE(first, second);
    const std::string defaulted = UniqueTempFileName(t.Root() + "/", "p", "");
    EXPECT_EQ(defaulted.substr(defaulted.size() - 4), ".tmp");
}

}  // namespace
}  // namespace quelvano

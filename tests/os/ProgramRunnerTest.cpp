#include "ProgramRunner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "OdfBuilder.h"
#include "StartupValues.h"
#include "TestDir.h"

namespace quelvano {
namespace {

using test::TestDir;

TEST(SplitParameters, BlanksSeparateAndQuotesGroup) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"", {}},
        {"  -a   -b\t-c\n", {"-a", "-b", "-c"}},
        {"-o \"con spazi\" 'anche qui' x", {"-o", "con spazi", "anche qui", "x"}},
        {"a\"b c\"d", {"a\"b c\"d"}},
        {"\"\"", {""}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(SplitParameters(text), expected) << text;
    }
}

TEST(RunAndWait, GivesTheExitCodeAsText) {
    TestDir t;
    EXPECT_EQ(RunAndWait("/bin/sh", "-c 'exit 3'", ""), "3");
    EXPECT_EQ(RunAndWait("true", "", ""), "0");
    EXPECT_EQ(RunAndWait("/bin/sh", "-c 'kill -9 $$'", ""), "9");  // the raw wait status
    EXPECT_NE(RunAndWait(t.Path("missing"), "", ""), "0");
    EXPECT_NE(RunAndWait(t.Path("missing"), "", ""), kCommandNotRun);

    // A program path with blanks is one program; it runs in its own folder.
    const std::string program = t.File("con spazi/prog.sh", "#!/bin/sh\npwd > \"$1\"\nexit 5\n");
    ::chmod(program.c_str(), 0700);
    EXPECT_EQ(RunAndWait(program, t.Path("where.txt"), ""), "5");
    EXPECT_EQ(test::ReadFileBytes(t.Path("where.txt")), t.Path("con spazi") + "\n");
    EXPECT_EQ(RunAndWait(program, t.Path("where.txt"), t.Root()), "5");
    EXPECT_EQ(test::ReadFileBytes(t.Path("where.txt")), t.Root() + "\n");
}

TEST(RunAndCapture, CollectsOutputAndErrorLines) {
    std::vector<std::string> lines{"old"};
    EXPECT_EQ(RunAndCapture("/bin/sh", "-c 'printf \"a\\r\\nb\\rc\\n\"; echo err >&2; exit 2'", "",
                            lines),
              "2");
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "err"}));

    std::vector<std::string> one, two;
    RunAndCapture("/bin/echo", "x y", "", one);
    RunAndCapture("/bin/echo", "x  y", "", two);
    EXPECT_EQ(one, two);

    std::vector<std::string> untouched{"kept"};
    EXPECT_EQ(RunAndCapture("/nowhere/prog", "", "", untouched), kCommandNotRun);
    EXPECT_EQ(untouched, (std::vector<std::string>{"kept"}));
}

}  // namespace
}  // namespace quelvano

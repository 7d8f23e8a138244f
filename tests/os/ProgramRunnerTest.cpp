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

TEST(WriteShellScript, OwnerOnlyScriptThatReplacesALinkInsteadOfFollowingIt) {
    TestDir t;
    const std::string written = WriteShellScript(t.Path("x"), {"echo ciao"}, true);
    EXPECT_EQ(written, t.Path("x.sh"));
    EXPECT_EQ(test::ReadFileBytes(written), "#!/bin/bash\necho ciao\n");
    struct stat st;
    ASSERT_EQ(::stat(written.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const std::string victim = t.File("victim.txt", "intatto");
    t.Symlink(victim, "planted.sh");
    WriteShellScript(t.Path("planted.sh"), {"true"}, false);
    EXPECT_EQ(test::ReadFileBytes(victim), "intatto");
    ASSERT_EQ(::lstat(t.Path("planted.sh").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST(UniqueTempFileName, NamesThatDoNotExistYet) {
    TestDir t;
    const std::string first = UniqueTempFileName(t.Root(), "pre", "sh");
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

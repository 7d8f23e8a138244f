/*
 * Runs small shell commands through the ways of starting a program and checks what comes back.
 * RunAndWait and RunAndCapture block and return the result as text, the latter with the output
 * lines; StartProgram returns at once and reports an early failure to a listener. The listener's
 * record is therefore shared under a mutex, and the test waits for reports instead of reading them
 * straight away.
 */
#include "ProgramRunner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "OdfBuilder.h"
#include "StartupValues.h"
#include "TestDir.h"

namespace quelvano {
namespace {

using test::TestDir;

TEST(SplitParameters, BlanksSeparateAndQuotesGroup) {
    // Quotes around a whole parameter are dropped; inside a word they stay, yet still hold its
    // blank, so a"b c"d is one parameter. An empty text gives no parameters, a pair of quotes
    // gives one empty parameter.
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
    // A missing program gives a failure code here, whereas RunAndCapture answers kCommandNotRun
    // for one.
    EXPECT_NE(RunAndWait(t.Path("missing"), "", ""), kCommandNotRun);

    // A program path with blanks is one program; it runs in its own folder.
    const std::string program = t.File("con spazi/prog.sh", "#!/bin/sh\npwd > \"$1\"\nexit 5\n");
    ::chmod(program.c_str(), 0700);
    // With an empty last argument the program runs in its own folder; the call after the next
    // passes a folder, which is used instead.
    EXPECT_EQ(RunAndWait(program, t.Path("where.txt"), ""), "5");
    EXPECT_EQ(test::ReadFileBytes(t.Path("where.txt")), t.Path("con spazi") + "\n");
    EXPECT_EQ(RunAndWait(program, t.Path("where.txt"), t.Root()), "5");
    EXPECT_EQ(test::ReadFileBytes(t.Path("where.txt")), t.Root() + "\n");
}

TEST(RunAndCapture, CollectsOutputAndErrorLines) {
    // "old" must be gone afterwards: a run replaces the list. CR LF, a lone CR and LF each end one
    // line, and the error output lands in the same list.
    std::vector<std::string> lines{"old"};
    EXPECT_EQ(RunAndCapture("/bin/sh", "-c 'printf \"a\\r\\nb\\rc\\n\"; echo err >&2; exit 2'", "",
                            lines),
              "2");
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "err"}));

    std::vector<std::string> one, two;
    RunAndCapture("/bin/echo", "x y", "", one);
    RunAndCapture("/bin/echo", "x  y", "", two);
    // The parameters are split before the start, so echo gets x and y both times and the extra
    // blank is lost.
    EXPECT_EQ(one, two);

    std::vector<std::string> untouched{"kept"};
    EXPECT_EQ(RunAndCapture("/nowhere/prog", "", "", untouched), kCommandNotRun);
    EXPECT_EQ(untouched, (std::vector<std::string>{"kept"}));
}

// A started program that ends in failure soon after its start is heard, with
// its last words; one that ends well, or fails only after the window (a viewer
// closed hours later), is not.
TEST(StartProgram, AnEarlyFailureIsHeardWithTheProgramsLastWords) {
    struct Heard {
        std::mutex Mutex;
        std::condition_variable Changed;
        std::vector<TEarlyFailure> Failures;
    };
    // The listener keeps its own reference, so the record stays alive for a late call even if the
    // test has already returned.
    const auto heard = std::make_shared<Heard>();
    const auto listen = [heard](const TEarlyFailure& failure) {
        std::lock_guard<std::mutex> lock(heard->Mutex);
        heard->Failures.push_back(failure);
        heard->Changed.notify_all();
    };
    const auto waitFor = [&](std::size_t count) {
        std::unique_lock<std::mutex> lock(heard->Mutex);
        return heard->Changed.wait_for(lock, std::chrono::seconds(20),
                                       [&] { return heard->Failures.size() >= count; });
    };
    TestDir t;
    // With sh -c the argument after the script becomes $0, which is how the path with a blank gets
    // into the message.
    StartProgram("/bin/sh",
                 {"-c", "echo prima riga >&2; echo \"xdg-open: no method available for opening "
                        "'$0'\" >&2; exit 3",
                  "/d/a b.odt"},
                 listen);
    // An ASSERT, because the lines below index into the list.
    ASSERT_TRUE(waitFor(1));
    EXPECT_EQ(heard->Failures[0].Exit, "uscita 3");
    EXPECT_EQ(heard->Failures[0].LastWords,
              "prima riga\nxdg-open: no method available for opening '/d/a b.odt'");

    StartProgram("/bin/sh", {"-c", "kill -9 $$"}, listen);
    ASSERT_TRUE(waitFor(2));
    EXPECT_EQ(heard->Failures[1].Exit, "segnale 9");
    EXPECT_EQ(heard->Failures[1].LastWords, "");

    // Ends well; fails past its window; both have ended when the marks exist.
    StartProgram("/bin/sh", {"-c", "echo avviso >&2; touch \"$0\"", t.Path("bene")}, listen);
    // Fails after one second with a window of 300 ms, so it must not be reported.
    StartProgram("/bin/sh", {"-c", "sleep 1; touch \"$0\"; exit 1", t.Path("tardi")}, listen,
                 std::chrono::milliseconds(300));
    // Gives up after 200 rounds of 50 ms, ten seconds in all.
    for (int i = 0; i < 200 && !(std::filesystem::exists(t.Path("bene")) &&
                                 std::filesystem::exists(t.Path("tardi")));
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // their watchers' turn
    std::lock_guard<std::mutex> lock(heard->Mutex);
    EXPECT_EQ(heard->Failures.size(), 2u);
}

}  // namespace
}  // namespace quelvano

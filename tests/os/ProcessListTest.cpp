#include "ProcessList.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "TestDir.h"

namespace quelvano {
namespace {

TEST(ProcessList, ParsesPsLinesWithExecutablesAndFallbacks) {
    const std::vector<std::string> lines = {
        "    PID COMMAND", "    101 quelvano", "  102   quelvano  ", "    103 quelvano <defunct>",
        "senza-spazi",     "    104 quelvano", "    abc quelvano",   "    101 quelvano",
    };
    const auto resolve = [](const std::string& pid) -> std::string {
        if (pid == "101") {
            return "/opt/q/quelvano";
        }
        if (pid == "104") {
            return "/usr/bin/altro";  // same command name, another program
        }
        return "";  // another user's process cannot be inspected
    };
    const std::vector<TInfoProcessoClass> found = ParseProcessList(lines, "quelvano", resolve);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].Pid, 101);
    EXPECT_EQ(found[0].ExecutableName, "quelvano");
    EXPECT_EQ(found[1].PidText, "102");
    EXPECT_EQ(found[1].ExecutableName, "quelvano");  // counts under the given name
    EXPECT_EQ(found[2].ExecutableName, "altro");
}

TEST(ProcessList, ThisProcessIsListedAndOwned) {
    const std::vector<TInfoProcessoClass> all = ListProcesses("");
    bool self = false;
    for (const TInfoProcessoClass& p : all) {
        self = self || p.Pid == ::getpid();
    }
    EXPECT_TRUE(self);
    EXPECT_TRUE(ProcessOfThisUser(::getpid()));
    EXPECT_FALSE(ProcessOfThisUser(-5));
}

// Another copy is asked to end (SIGTERM, so that it cleans up as on any
// signal) and killed only when it has not ended after the grace.
TEST(ProcessList, OtherCopiesAreAskedToEndThenKilled) {
    test::TestDir dir;
    const std::string copy = dir.Path("quelvano-copia-" + std::to_string(::getpid()));
    std::filesystem::copy_file("/bin/sleep", copy);
    const auto start = [&copy](bool ignoresTerm) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::signal(SIGTERM, ignoresTerm ? SIG_IGN : SIG_DFL);  // kept across exec
            ::execl(copy.c_str(), copy.c_str(), "30", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    };
    const pid_t polite = start(false);
    const pid_t stubborn = start(true);
    // Both are running the copy before they are looked for.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ListProcesses(copy).size() < 2 && std::chrono::steady_clock::now() < until) {
        ::usleep(10000);
    }
    ASSERT_EQ(ListProcesses(copy).size(), 2u);

    EndOtherInstances(copy, std::chrono::milliseconds(300));
    int status = 0;
    ASSERT_EQ(::waitpid(polite, &status, 0), polite);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    ASSERT_EQ(::waitpid(stubborn, &status, 0), stubborn);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

}  // namespace
}  // namespace quelvano

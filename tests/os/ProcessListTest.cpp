#include "ProcessList.h"

#include <gtest/gtest.h>
#include <unistd.h>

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

}  // namespace
}  // namespace quelvano

// The window program from start to end: start-up values, the guard against a
// second running copy, the main window, the clean-up at exit.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ProcessList.h"

namespace quelvano {

// What the single-instance guard does to the outside world; tests replace it.
struct TInstanceGuard {
    std::function<std::vector<TInfoProcessoClass>(const std::string& executablePath)>
        ListProcesses = quelvano::ListProcesses;
    std::function<bool(std::int32_t pid)> OwnedByThisUser = quelvano::ProcessOfThisUser;
    // Asks the other copies to end, and kills them after five seconds.
    std::function<void(const std::string& executablePath)> EndOtherInstances =
        [](const std::string& executablePath) {
            quelvano::EndOtherInstances(executablePath, std::chrono::seconds(5));
        };
    std::function<void(const std::string& executablePath)> ActivateOtherInstance;

    TInstanceGuard();
    // True when another copy of the executable runs and this one is to end;
    // with ask, the user chooses between ending the other copy and going to it.
    bool AnotherInstanceRunning(bool ask, const std::string& executablePath) const;
};

// Brings the other copy's window to the front with "/usr/bin/wmctrl"; without
// it, the missing-file message and the end of the program. The window is
// found by the other copy's process id ("wmctrl -l -p"), not by its title,
// which does not name the program.
void ActivateOtherInstance(const std::string& executablePath);
// Of the lines "wmctrl -l -p" writes (window id, desktop, process id, host,
// title), the id of the first window of one of those processes; empty: none.
std::string WindowOfProcesses(const std::vector<std::string>& windowLines,
                              const std::vector<std::int32_t>& pids);

// main() of the window program.
int RunQuelvano(int argc, char** argv);

}  // namespace quelvano

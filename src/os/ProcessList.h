// The running processes of a program, as "ps" lists them, and signalling them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quelvano {

struct TInfoProcessoClass {
    std::string PidText;
    std::int32_t Pid = 0;
    std::string CommandName;
    std::string ExecutableName;  // the file name of /proc/<pid>/exe, else the command name
};

// Resolves a process id to the full path of its executable ("" when it
// cannot be read, a process of another user say).
using TExecutableResolver = std::function<std::string(const std::string& pidText)>;

// Reads the lines of "ps -o pid,comm" (the first is the header). With a
// given name, a process whose executable cannot be read counts under that
// name; zombies ("<defunct>") are left out.
std::vector<TInfoProcessoClass> ParseProcessList(const std::vector<std::string>& lines,
                                                 const std::string& givenName,
                                                 const TExecutableResolver& resolve);

// The processes whose command is the file name of executablePath (every
// process when it is empty).
std::vector<TInfoProcessoClass> ListProcesses(const std::string& executablePath);

std::string ResolveProcessExecutable(const std::string& pidText);
// Whether the process belongs to the user running this program.
bool ProcessOfThisUser(std::int32_t pid);

// Ends every other process of this user whose executable has the same file
// name: SIGTERM first (a copy of the program closes as on any signal, its run
// folder and converters cleaned up), SIGKILL to those still there after the
// grace. Processes of other users are never touched.
void EndOtherInstances(const std::string& executablePath, std::chrono::milliseconds grace);

}  // namespace quelvano

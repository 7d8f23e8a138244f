/*
 * Finds running processes through ps and ends the other copies of a program. ListProcesses runs ps
 * and hands its lines to ParseProcessList, which asks ResolveProcessExecutable for each process's
 * real executable under /proc. EndOtherInstances filters that list by name, process id and owner,
 * sends SIGTERM, then polls /proc until the processes are gone or the grace is over. Nothing is
 * kept between calls, so each call sees a new snapshot.
 */
#include "ProcessList.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "PathNames.h"
#include "ProgramRunner.h"

namespace quelvano {

namespace {

std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::vector<TInfoProcessoClass> ParseProcessList(const std::vector<std::string>& lines,
                                                 const std::string& givenName,
                                                 const TExecutableResolver& resolve) {
    std::vector<TInfoProcessoClass> processes;
    std::set<std::string> listed;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // ps pads the process ids on the left: "  812 okular" is trimmed first, so that the first
        // blank found is the one after "812".
        const std::string line = Trim(lines[i]);
        const std::size_t blank = line.find_first_of(" \t");
        if (blank == std::string::npos) {
            continue;
        }
        TInfoProcessoClass entry;
        entry.PidText = line.substr(0, blank);
        std::string name = Trim(line.substr(blank));
        const std::string executable = resolve ? resolve(entry.PidText) : std::string();
        // The kernel cuts the command name to 15 characters; the file name of the executable is
        // whole, so it wins when it can be read.
        if (!executable.empty()) {
            name = std::string(FileNameOf(executable));
        }
        if (entry.PidText.empty() || name.empty() || name.find("<defunct>") != std::string::npos) {
            continue;
        }
        // Must come after the "<defunct>" test: a zombie has no readable executable either, and
        // the given name would overwrite its marker.
        if (executable.empty() && !givenName.empty()) {
            // "ps" chose it by command name already.
            name = givenName;
        }
        const char* begin = entry.PidText.data();
        const char* end = begin + entry.PidText.size();
        // The whole word must be digits: "12a" stops the conversion before the end and the line is
        // dropped.
        if (std::from_chars(begin, end, entry.Pid).ptr != end) {
            continue;
        }
        entry.CommandName = name;
        entry.ExecutableName = name;
        if (listed.insert(entry.PidText).second) {  // keyed by the process id
            processes.push_back(std::move(entry));
        }
    }
    return processes;
}

std::string ResolveProcessExecutable(const std::string& pidText) {
    std::error_code error;
    // Fails, without throwing, also when the executable was deleted or replaced on disk while the
    // process runs, as the link then ends in " (deleted)".
    const std::filesystem::path target =
        std::filesystem::canonical("/proc/" + pidText + "/exe", error);
    return error ? std::string() : target.string();
}

std::vector<TInfoProcessoClass> ListProcesses(const std::string& executablePath) {
    const std::string name =
        executablePath.empty() ? std::string() : std::string(FileNameOf(executablePath));
    // The quotes keep a name with blanks one argument; SplitParameters removes them.
    const std::string parameters =
        "-o pid,comm " + (name.empty() ? std::string("-e") : "-C \"" + name + "\"");
    std::vector<std::string> lines;
    try {
        RunAndCapture("/bin/ps", parameters, "", lines);
    } catch (const std::exception&) {
        return {};
    }
    return ParseProcessList(lines, name, ResolveProcessExecutable);
}

bool ProcessOfThisUser(std::int32_t pid) {
    struct stat info {};
    return ::stat(("/proc/" + std::to_string(pid)).c_str(), &info) == 0 &&
           info.st_uid == ::getuid();
}

namespace {

// Whether a process has ended: gone, or a zombie waiting for its parent.
bool Ended(std::int32_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return true;
    }
    // "pid (name) S ...": the state follows the last parenthesis.
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

}  // namespace

void EndOtherInstances(const std::string& executablePath, std::chrono::milliseconds grace) {
    const std::string name(FileNameOf(executablePath));
    std::vector<std::int32_t> asked;
    for (const TInfoProcessoClass& process : ListProcesses(executablePath)) {
        // The name is compared again because ps chose by command name, and the resolved executable
        // may be called otherwise.
        if (process.ExecutableName == name && process.Pid != ::getpid() &&
            ProcessOfThisUser(process.Pid) && ::kill(process.Pid, SIGTERM) == 0) {
            asked.push_back(process.Pid);
        }
    }
    const auto until = std::chrono::steady_clock::now() + grace;
    while (!asked.empty()) {
        // Checked before the time, so even a grace of zero looks once before SIGKILL.
        asked.erase(std::remove_if(asked.begin(), asked.end(), Ended), asked.end());
        if (asked.empty() || std::chrono::steady_clock::now() >= until) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const std::int32_t pid : asked) {
        ::kill(pid, SIGKILL);
    }
}

}  // namespace quelvano

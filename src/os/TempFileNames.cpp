/*
 * Composes a time-stamped file name and tries again until lstat() finds nothing under it. The name
 * is checked but not reserved: creating the file is left to the caller.
 */
#include "TempFileNames.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "StartupValues.h"

namespace quelvano {

std::string UniqueTempFileName(const std::string& directory, const std::string& prefix,
                               const std::string& extension) {
    std::string ext = extension.empty() ? ".tmp" : extension;
    if (ext.front() != '.') {
        ext.insert(ext.begin(), '.');
    }
    std::string base = directory.empty()         ? TempDirectory()
                       : directory.back() == '/' ? directory
                                                 : directory + "/";
    base += prefix.empty() ? ProgramName() : prefix;
    while (true) {
        const auto now = std::chrono::system_clock::now();
        const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
        const auto millis =
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
            1000;
        std::tm local{};
        localtime_r(&seconds, &local);
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "%04d_%02d_%02d_%02d_%02d_%02d_%03d",
                      local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min, local.tm_sec, static_cast<int>(millis));
        const std::string name = base + stamp + ext;
        struct stat st;
        // lstat() does not follow links, so a dangling link counts as taken. Any failure ends the
        // loop, a missing directory included.
        if (::lstat(name.c_str(), &st) != 0) {
            return name;
        }
        // The stamp changes once a millisecond, so a taken name may be tried about five times
        // before a new one comes up.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

}  // namespace quelvano

// Stands in for the desktop's openers while a test runs: programs of the
// wanted names, first (and alone) on PATH, that write down how they were
// started; and the desktop variables set as the test says, put back after.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TestDir.h"

namespace quelvano::test {

// The variables that tell the desktop apart.
struct DesktopVariables {
    const char* GnomeSessionId = "";
    const char* KdeFullSession = "";
    const char* DesktopSession = "";
    const char* CurrentDesktop = "";
};

class RecordingOpener {
public:
    using Desktop = DesktopVariables;

    // installed: the opener names that exist ("xdg-open", "gnome-open", ...).
    explicit RecordingOpener(const std::vector<std::string>& installed = {"xdg-open"},
                             const Desktop& desktop = {}) {
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            saved_.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
        bin_ = dir_.Dir("bin");
        log_ = dir_.Path("started");
        Install(installed);
        ::setenv("PATH", bin_.c_str(), 1);
        SetDesktop(desktop);
    }
    ~RecordingOpener() {
        for (std::size_t i = 0; i < std::size(kVariables); ++i) {
            if (saved_[i]) {
                ::setenv(kVariables[i], saved_[i]->c_str(), 1);
            } else {
                ::unsetenv(kVariables[i]);
            }
        }
    }
    RecordingOpener(const RecordingOpener&) = delete;
    RecordingOpener& operator=(const RecordingOpener&) = delete;

    void Install(const std::vector<std::string>& names) {
        std::filesystem::remove_all(bin_);
        std::filesystem::create_directories(bin_);
        for (const std::string& name : names) {
            const std::string path = bin_ + "/" + name;
            std::ofstream(path) << "#!/bin/sh\n{ printf '%s\\n' \"${0##*/}\"; for a in \"$@\"; "
                                   "do printf '[%s]\\n' \"$a\"; done; } > '"
                                << log_ << ".part' && /bin/mv '" << log_ << ".part' '" << log_
                                << "'\n";
            ::chmod(path.c_str(), 0755);
        }
    }
    // The folder of the programs, first on PATH.
    const std::string& Bin() const { return bin_; }
    // A program of our own beside the recording ones (until the next Install).
    void AddProgram(const std::string& name, const std::string& script) {
        const std::string path = bin_ + "/" + name;
        std::ofstream(path) << "#!/bin/sh\n" << script << "\n";
        ::chmod(path.c_str(), 0755);
    }
    // The desktop's default PDF viewer: the entry xdg-mime names, with its
    // Exec line, in a data folder of the test's own.
    void SetPdfViewer(const std::string& entry, const std::string& exec) {
        const std::string data = dir_.Dir("data");
        std::filesystem::create_directories(data + "/applications");
        std::ofstream(data + "/applications/" + entry)
            << "[Desktop Entry]\nType=Application\nName=Visore\nExec=" << exec << "\n";
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        ::setenv("XDG_DATA_DIRS", data.c_str(), 1);
        AddProgram("xdg-mime",
                   "[ \"$1 $2 $3\" = 'query default application/pdf' ] && echo " + entry);
    }
    static void SetDesktop(const Desktop& d) {
        ::setenv("GNOME_DESKTOP_SESSION_ID", d.GnomeSessionId, 1);
        ::setenv("KDE_FULL_SESSION", d.KdeFullSession, 1);
        ::setenv("DESKTOP_SESSION", d.DesktopSession, 1);
        ::setenv("XDG_CURRENT_DESKTOP", d.CurrentDesktop, 1);
    }

    // The last start: the program's name, then each argument in brackets, one
    // per line; empty when nothing started within a few seconds.
    std::string TakeStart() {
        for (int i = 0; i < 100 && !std::filesystem::exists(log_); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::ifstream in(log_);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::filesystem::remove(log_);
        return text;
    }
    // Whether anything started (without waiting: for calls that start nothing).
    bool Started() const { return std::filesystem::exists(log_); }

private:
    static constexpr const char* kVariables[] = {"PATH",
                                                 "GNOME_DESKTOP_SESSION_ID",
                                                 "KDE_FULL_SESSION",
                                                 "DESKTOP_SESSION",
                                                 "XDG_CURRENT_DESKTOP",
                                                 "XDG_DATA_HOME",
                                                 "XDG_DATA_DIRS"};
    TestDir dir_;
    std::string bin_, log_;
    std::vector<std::optional<std::string>> saved_;
};

}  // namespace quelvano::test

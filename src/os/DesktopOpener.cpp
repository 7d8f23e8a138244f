/*
 * Goes from a path to a started program: the environment tells the desktop, the desktop gives a
 * command, and the command is split into words and started with the absolute path as its last
 * argument. Documents and folders take separate routes that both end in Start, and both check
 * first that the target exists and then that some program can take it. Only the folder route
 * translates drive letters; a document's path is used as it comes.
 */
#include "DesktopOpener.h"

#include <algorithm>

#include "Environment.h"
#include "InstallationSettings.h"
#include "PathNames.h"
#include "ProgramRunner.h"

namespace quelvano {

namespace {

// Whole entries are compared, case included: "ubuntu:GNOME" has the entry "GNOME", "X-GNOME" does
// not.
bool ListHas(const std::string& list, std::string_view entry) {
    const std::vector<std::string_view> entries = ColonListEntries(list);
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

// The command's first word is the program; its other words come before the
// arguments.
void Start(const std::vector<std::string>& command, std::vector<std::string> arguments,
           const TOpenFailed& failed) {
    // command must hold at least one word, or begin() + 1 and front() are undefined; both callers
    // return before this when they have none. {"kfmclient", "exec"} with "/a.odt" starts kfmclient
    // with "exec" and "/a.odt".
    arguments.insert(arguments.begin(), command.begin() + 1, command.end());
    if (failed) {
        StartProgram(command.front(), std::move(arguments), failed);
    } else {
        StartProgram(command.front(), std::move(arguments));
    }
}

}  // namespace

// The order decides when the signs disagree: GNOME is asked before KDE, and the session's own
// variables before XDG_CURRENT_DESKTOP, so KDE_FULL_SESSION outweighs an entry "GNOME" there.
TipoDeskMang DetectDesktopManager() {
    const std::string session = EnvironmentValue("DESKTOP_SESSION");
    if (!EnvironmentValue("GNOME_DESKTOP_SESSION_ID").empty() || session == "gnome") {
        return TipoDeskMang::dmGnome;
    }
    if (!EnvironmentValue("KDE_FULL_SESSION").empty() || session == "kde") {
        return TipoDeskMang::dmKde;
    }
    // Today's desktops name themselves here instead.
    const std::string current = EnvironmentValue("XDG_CURRENT_DESKTOP");
    if (ListHas(current, "GNOME")) {
        return TipoDeskMang::dmGnome;
    }
    if (ListHas(current, "KDE")) {
        return TipoDeskMang::dmKde;
    }
    return TipoDeskMang::dmBoh;
}

std::string DesktopOpenCommand() {
    switch (DetectDesktopManager()) {
        case TipoDeskMang::dmGnome:
            return "gnome-open";
        case TipoDeskMang::dmKde:
            return "kfmclient exec";
        case TipoDeskMang::dmBoh:
            break;
    }
    return {};
}

std::vector<std::string> DesktopOpener() {
    std::vector<std::string> own = SplitParameters(DesktopOpenCommand());
    // Only the first word is looked up: of "kfmclient exec", exec is an argument and no program of
    // its own.
    if (!own.empty() && !FindProgramInPath(own.front()).empty()) {
        return own;
    }
    if (!FindProgramInPath("xdg-open").empty()) {
        return {"xdg-open"};
    }
    return {};
}

TOpenOutcome OpenWithDesktop(const std::string& path, const std::string& program,
                             const std::string& extraArguments, const TOpenFailed& failed) {
    if (!PathExists(path)) {
        return TOpenOutcome::ooMissingFile;
    }
    const std::vector<std::string> command =
        program.empty() ? DesktopOpener() : SplitParameters(program);
    if (command.empty()) {
        return TOpenOutcome::ooNoOpener;
    }
    std::vector<std::string> arguments = SplitParameters(extraArguments);
    // Added after the splitting, so a blank in "/home/a b.odt" cannot break the path in two.
    arguments.push_back(AbsolutePath(path));
    Start(command, std::move(arguments), failed);
    return TOpenOutcome::ooStarted;
}

std::string MapDriveLetterPath(const std::string& path) {
    const auto mountPoint = [](char letter) -> std::string {
        std::string setting;
        // Clearing bit 0x20 turns 'g' (0x67) into 'G' (0x47), so either case of a letter finds its
        // label.
        switch (letter & ~0x20) {  // ASCII upper case
            case 'C':
                return "/media/DiscoC/";
            case 'F':
                return "/media/DiscoF/";
            case 'P':
                return "/media/DiscoP/";
            case 'D':
                return "/dev/scd1/";
            case 'E':
                return "/dev/scd0/";
            case 'G':
                setting = InstallationSettings().Text("mount_point_g");
                break;
            case 'K':
                setting = InstallationSettings().Text("mount_point_k");
                break;
            default:
                break;
        }
        if (setting.empty()) {
            return "/";
        }
        // The mount point has to end in "/" because the rest of the path is appended directly.
        return setting.back() == '/' ? setting : setting + "/";
    };
    // "C:\Docs\a.odt" leaves "Docs\a.odt", which becomes "/media/DiscoC/Docs/a.odt". "C:" or
    // "C:/a" does not match and is returned unchanged.
    if (path.size() >= 3 && path[1] == ':' && path[2] == '\\') {
        std::string rest = path.substr(3);
        for (char& c : rest) {
            if (c == '\\') {
                c = '/';
            }
        }
        return mountPoint(path[0]) + rest;
    }
    if (path.size() == 1) {
        return mountPoint(path[0]);
    }
    return path;
}

std::string FolderToOpen(const std::string& path) {
    std::string folder = MapDriveLetterPath(path);
    if (!IsDirectory(folder)) {
        // Cuts a file's name off after the last slash: "/home/a/b.odt" gives "/home/a/", and a
        // bare "b.odt" gives "./".
        const std::size_t slash = folder.rfind('/');
        folder = slash == std::string::npos ? std::string("./") : folder.substr(0, slash + 1);
    }
    if (folder.empty() || folder.back() != '/') {
        folder.push_back('/');
    }
    // Checked again because the parent may be missing too; the search climbs one level and no
    // further.
    return IsDirectory(folder) ? folder : std::string();
}

TOpenOutcome OpenFolderInFileManager(const std::string& path, const TOpenFailed& failed) {
    const std::string folder = FolderToOpen(path);
    if (folder.empty()) {
        return TOpenOutcome::ooMissingFile;
    }
    std::vector<std::string> command;
    if (DetectDesktopManager() == TipoDeskMang::dmGnome && !FindProgramInPath("nautilus").empty()) {
        command = {"nautilus"};
    } else if (!FindProgramInPath("xdg-open").empty()) {
        command = {"xdg-open"};
    } else {
        return TOpenOutcome::ooNoOpener;
    }
    Start(command, {AbsolutePath(folder)}, failed);
    return TOpenOutcome::ooStarted;
}

}  // namespace quelvano

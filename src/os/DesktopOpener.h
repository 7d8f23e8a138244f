// Opening documents and folders the way the user's desktop does: which
// desktop this is, which opener it has, and handing a path to it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ProgramRunner.h"

namespace quelvano {

enum class TipoDeskMang { dmBoh, dmGnome, dmKde };

// GNOME_DESKTOP_SESSION_ID or DESKTOP_SESSION "gnome" give GNOME;
// KDE_FULL_SESSION or DESKTOP_SESSION "kde" give KDE; otherwise an entry
// "GNOME" or "KDE" of the ":"-separated XDG_CURRENT_DESKTOP. Read anew on
// every call.
TipoDeskMang DetectDesktopManager();
// "gnome-open", "kfmclient exec" or empty: the detected desktop's own command.
std::string DesktopOpenCommand();

// The command that opens a document here, as words: the desktop's own command
// when it is installed, else freedesktop's "xdg-open" when that is; empty when
// no opener can be found.
std::vector<std::string> DesktopOpener();

enum class TOpenOutcome {
    ooStarted,
    ooMissingFile,  // nothing exists at the path
    ooNoOpener,     // no program to open it with
};

// Told, on a thread of the runner's, when the opener ends in failure soon
// after its start (see StartProgram); none: nobody listens.
using TOpenFailed = std::function<void(const TEarlyFailure&)>;

// Opens the file with program (split into words like a command line) or, when
// program is empty, with DesktopOpener(); extraArguments (split the same way)
// come before the path. The path is handed over as one argument, made
// absolute, never through a shell. Does not wait for the opener. Throws when
// the opener cannot be started.
TOpenOutcome OpenWithDesktop(const std::string& path, const std::string& program = "",
                             const std::string& extraArguments = "",
                             const TOpenFailed& failed = {});

// Paths written with a drive letter ("C:\Docs\a.odt", or the letter alone)
// turned into the letter's mount point; any other path unchanged. G and K come
// from the installation settings; an unknown letter maps to "/".
std::string MapDriveLetterPath(const std::string& path);

// The folder the path names, or the folder of the file it names, after
// MapDriveLetterPath, with a trailing "/"; empty when that folder does not exist.
std::string FolderToOpen(const std::string& path);

// Opens that folder in the file manager: nautilus on GNOME when installed,
// otherwise xdg-open. ooMissingFile when the folder does not exist.
TOpenOutcome OpenFolderInFileManager(const std::string& path, const TOpenFailed& failed = {});

}  // namespace quelvano

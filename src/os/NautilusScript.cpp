/*
 * Writes and deletes a bash script that hands the program one folder to search.
 * NautilusScriptsFolder picks the scripts folder anew on each call, and installing and removing
 * both go through it, so they act on the same path as long as the environment and the older folder
 * do not change.
 */
#include "NautilusScript.h"

#include <unistd.h>

#include "Environment.h"
#include "PathNames.h"
#include "ShellScript.h"
#include "StartupValues.h"

namespace quelvano {

namespace {

std::string Home() {
    return AbsolutePath(EnvironmentValue("HOME"));
}

}  // namespace

std::string NautilusScriptsFolder() {
    const std::string old = Home() + "/.gnome2/nautilus-scripts/";
    if (IsDirectory(old)) {
        return old;
    }
    // A relative XDG_DATA_HOME is to be ignored, as the XDG rules say.
    const std::string dataHome = EnvironmentValue("XDG_DATA_HOME");
    const std::string data = dataHome.rfind('/', 0) == 0 ? dataHome : Home() + "/.local/share";
    return data + "/nautilus/scripts/";
}

std::string NautilusScriptPath() {
    return NautilusScriptsFolder() + kNautilusScriptName;
}

// The first selected path is used: the %% expansion cuts from the first line break on, so "/d/a"
// and "/d/b" give "/d/a". If that is empty, $1 counts, put behind $PWD unless it is absolute. The
// $'\n' form needs bash.
std::vector<std::string> NautilusScriptLines(const std::string& executablePath) {
    return {
        "",
        "# The file manager runs this in the folder it shows, with the chosen names",
        "# as arguments and, as full paths, in NAUTILUS_SCRIPT_SELECTED_FILE_PATHS.",
        "# A chosen folder is searched; a chosen document, or nothing, searches the",
        "# folder shown.",
        "Scelto=${NAUTILUS_SCRIPT_SELECTED_FILE_PATHS%%$'\\n'*}",
        "if [ -z \"$Scelto\" ] && [ $# -ge 1 ]; then",
        "  case \"$1\" in",
        "    /*) Scelto=$1 ;;",
        "    *) Scelto=$PWD/$1 ;;",
        "  esac",
        "fi",
        "if [ -n \"$Scelto\" ] && [ -d \"$Scelto\" ]; then",
        "  DirWrk=$Scelto",
        "else",
        "  DirWrk=$PWD",
        "fi",
        // Quoted: a blank in the path must not split it, and nothing in it may
        // be run by the shell.
        ShellQuote(executablePath) + " \"$DirWrk\"",
    };
}

bool InstallNautilusScript() {
    if (!IsDirectory(NautilusScriptsFolder())) {
        return false;
    }
    WriteShellScript(NautilusScriptPath(), NautilusScriptLines(ExecutablePath()), false);
    return true;
}

bool RemoveNautilusScript() {
    // Unlink is tried only when the folder exists, and any failure of it gives false.
    return IsDirectory(NautilusScriptsFolder()) && ::unlink(NautilusScriptPath().c_str()) == 0;
}

}  // namespace quelvano

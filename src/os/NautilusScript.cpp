#include "NautilusScript.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "PathNames.h"
#include "ProgramRunner.h"
#include "StartupValues.h"

namespace quelvano {

namespace {

bool IsDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Home() {
    const char* home = std::getenv("HOME");
    return AbsolutePath(home != nullptr ? home : "");
}

}  // namespace

std::string NautilusScriptsFolder() {
    const std::string old = Home() + "/.gnome2/nautilus-scripts/";
    if (IsDirectory(old)) {
        return old;
    }
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is to be ignored, as the XDG rules say.
    const std::string data = dataHome != nullptr && dataHome[0] == '/' ? std::string(dataHome)
                                                                       : Home() + "/.local/share";
    return data + "/nautilus/scripts/";
}

std::string NautilusScriptPath() {
    return NautilusScriptsFolder() + kNautilusScriptName;
}

std::vector<std::string> NautilusScriptLines(const std::string& executablePath) {
    return {
        "",
        "if [ \"$1\" = \"\" ];then",
        "  DirWrk=${NAUTILUS_SCRIPT_CURRENT_URI#file://}",
        "  DirWrk=${DirWrk//%20/ }",
        "else",
        "  TipoFile=$(file \"$1\")",
        "  TipoFile=${TipoFile##*: }",
        "",
        "  if [ \"$TipoFile\" = \"directory\" ];then",
        "    DirWrk=${NAUTILUS_SCRIPT_SELECTED_FILE_PATHS%%$1*}",
        "    DirWrk=$DirWrk/$1",
        "  else",
        "    DirWrk=${NAUTILUS_SCRIPT_SELECTED_FILE_PATHS%%$1*}",
        "  fi",
        "fi",
        "",
        "",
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
    return IsDirectory(NautilusScriptsFolder()) && ::unlink(NautilusScriptPath().c_str()) == 0;
}

}  // namespace quelvano

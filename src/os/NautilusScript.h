// The file manager's context-menu entry: a small script in Nautilus's scripts
// folder that starts the program on the chosen directory.
#pragma once

#include <string>
#include <vector>

namespace quelvano {

inline constexpr const char* kNautilusScriptName = "Cerca nei files di OpenOffice e Pdf";

// The scripts folder, ending in "/": "~/.gnome2/nautilus-scripts/" when it
// exists (older file managers), else "$XDG_DATA_HOME/nautilus/scripts/"
// ("~/.local/share/nautilus/scripts/"), which current ones read. Neither is
// created.
std::string NautilusScriptsFolder();
std::string NautilusScriptPath();

// The script's lines after "#!/bin/bash", the last one starting the program
// at executablePath (one shell word, whatever the path holds).
std::vector<std::string> NautilusScriptLines(const std::string& executablePath);

// Writes the script (replacing one that is there) for the running program:
// false, writing nothing, when the folder does not exist. Errors while
// writing are thrown.
bool InstallNautilusScript();
// Deletes the script: false when the folder or the script is missing.
bool RemoveNautilusScript();

}  // namespace quelvano

// Where the program finds what comes with it. Beside the program first (a
// copy unpacked into one folder, or the build tree); for an installed program
// also the freedesktop places the installation put them in.
#pragma once

#include <string>
#include <vector>

namespace quelvano {

// The first of the places that exists; the first one when none does (so that
// a message names where the file was expected).
std::string FirstExistingPlace(const std::vector<std::string>& places);

// "help/index.html" beside the program, else in the installed data folder
// (<prefix>/share/quelvano/help/index.html).
std::string HelpIndexPath();
std::string HelpIndexPathIn(const std::string& programFolder, const std::string& dataFolder);

// "quelvano.conf" beside the program, else /etc/quelvano/quelvano.conf.
std::string InstallationSettingsPathIn(const std::string& programFolder,
                                       const std::string& settingsFolder);

// Whether the program's folder lies below the installation prefix this build
// was configured for (/usr/bin below /usr): an installed program, whose
// folder is no place for a user's files, even when it may be written (root).
bool IsInstalledProgramFolder(const std::string& programFolder);
bool IsInstalledProgramFolderFor(const std::string& programFolder, std::string prefix);

// The installed folders this build was configured for.
std::string InstalledDataFolder();      // <prefix>/share/quelvano
std::string InstalledSettingsFolder();  // /etc/quelvano

}  // namespace quelvano

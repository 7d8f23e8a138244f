/*
 * Looks for the program's own files in the program's folder before the installed one, and tells
 * whether a folder lies below the install prefix. The functions ending in In or For take their
 * folders as arguments; HelpIndexPath and IsInstalledProgramFolder supply them from ProgramFolder
 * and the build's macros.
 */
#include "InstalledPlaces.h"

#include <sys/stat.h>

#include "StartupValues.h"

#ifndef QUELVANO_DATADIR
// Must be a quoted literal, as it is joined to "/quelvano" at compile time.
#define QUELVANO_DATADIR "/usr/local/share"
#endif
#ifndef QUELVANO_PREFIX
#define QUELVANO_PREFIX "/usr/local"
#endif

namespace quelvano {

std::string FirstExistingPlace(const std::vector<std::string>& places) {
    for (const std::string& place : places) {
        struct stat st;
        if (::stat(place.c_str(), &st) == 0) {
            return place;
        }
    }
    return places.empty() ? std::string() : places.front();
}

bool IsInstalledProgramFolderFor(const std::string& programFolder, std::string prefix) {
    while (prefix.size() > 1 && prefix.back() == '/') {
        prefix.pop_back();
    }
    if (prefix.empty() || prefix == "/") {
        return false;  // everything lies below the root: nothing to tell by
    }
    // The slash after the prefix keeps neighbours out: with "/usr", "/usr/bin" matches but
    // "/usrlocal/bin" does not. The prefix folder itself does not count, and the size test comes
    // first so that the index is in range.
    return programFolder.size() > prefix.size() &&
           programFolder.compare(0, prefix.size(), prefix) == 0 &&
           programFolder[prefix.size()] == '/';
}

bool IsInstalledProgramFolder(const std::string& programFolder) {
    return IsInstalledProgramFolderFor(programFolder, QUELVANO_PREFIX);
}

std::string InstalledDataFolder() {
    return QUELVANO_DATADIR "/quelvano";
}

std::string InstalledSettingsFolder() {
    return "/etc/quelvano";
}

std::string HelpIndexPathIn(const std::string& programFolder, const std::string& dataFolder) {
    return FirstExistingPlace(
        {programFolder + "/help/index.html", dataFolder + "/help/index.html"});
}

std::string HelpIndexPath() {
    return HelpIndexPathIn(ProgramFolder(), InstalledDataFolder());
}

std::string InstallationSettingsPathIn(const std::string& programFolder,
                                       const std::string& settingsFolder) {
    return FirstExistingPlace(
        {programFolder + "/quelvano.conf", settingsFolder + "/quelvano.conf"});
}

}  // namespace quelvano

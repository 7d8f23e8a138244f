#include "InstalledPlaces.h"

#include <sys/stat.h>

#include "StartupValues.h"

#ifndef QUELVANO_DATADIR
#define QUELVANO_DATADIR "/usr/local/share"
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

// Values that belong to one installation rather than to a user: read once at
// start-up from "quelvano.conf" beside the program or in /etc/quelvano/ (lines
// "key = value", "#" starts a comment), with built-in defaults for every key
// the file leaves out.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quelvano {

struct TSettingKey {
    const char* Name;
    const char* Default;
    const char* Meaning;
    bool Secret;  // never logged, shown or written anywhere
};

// Every key the program knows, with its default; the README lists the same.
const std::vector<TSettingKey>& KnownSettingKeys();

class TInstallationSettings {
public:
    // Defaults only.
    TInstallationSettings();

    // Reads a settings text over the defaults. Unknown keys and lines without
    // "=" are kept in Problems (by line number and key, never by value).
    void Parse(std::string_view text);
    // Reads the file when it exists; a missing file leaves the defaults.
    void LoadFile(const std::string& path);

    std::string Text(std::string_view key) const;
    // A whole number, or the default when the value is not one.
    std::int64_t Number(std::string_view key) const;

    std::vector<std::string> Problems;
    // Why the secrets of the file were ignored (a file others can read), or
    // empty when they were taken.
    std::string SecretsWithheld;

private:
    std::map<std::string, std::string, std::less<>> values_;
};

// The settings of this process, loaded by LoadInstallationSettings at start-up.
const TInstallationSettings& InstallationSettings();
void LoadInstallationSettings(const std::string& path);
// Replaces the process settings (tests).
void SetInstallationSettings(const TInstallationSettings& settings);

// "quelvano.conf" beside the program, else /etc/quelvano/quelvano.conf.
std::string InstallationSettingsPath();

}  // namespace quelvano

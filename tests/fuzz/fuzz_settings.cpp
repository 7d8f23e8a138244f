// The installation settings reader on any text.
#include "FuzzInput.h"
#include "InstallationSettings.h"

// Parses the input as settings, then asks for each known key both as text and as a number,
// whatever its value looks like.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const quelvano::fuzz::TInput input(data, size);
    quelvano::TInstallationSettings settings;
    settings.Parse(input.Rest);
    for (const quelvano::TSettingKey& key : quelvano::KnownSettingKeys()) {
        settings.Text(key.Name);
        settings.Number(key.Name);
    }
    return 0;
}

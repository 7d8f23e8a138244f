/*
 * Recognises OpenDocument files by name alone: the path is cut to its last component, the text
 * from its last dot is lower-cased, and the result is looked up in a fixed list.
 */
#include "OdfTypes.h"

#include <algorithm>

#include "PathNames.h"

namespace quelvano {

const std::vector<std::string>& OdfExtensions() {
    static const std::vector<std::string> extensions{".odt", ".ods", ".ott", ".odm", ".oth", ".ots",
                                                     ".odg", ".otg", ".odp", ".otp", ".odf"};
    return extensions;
}

std::string LowerExtension(std::string_view fileName) {
    const std::string_view name = FileNameOf(fileName);
    // Only the last dot counts: "a.ODT.Bak" gives ".bak", and a file named just ".odt" is all
    // extension.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return {};
    }
    std::string extension(name.substr(dot));
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
    }
    return extension;
}

bool IsOpenDocument(std::string_view fileName) {
    const std::string extension = LowerExtension(fileName);
    const auto& list = OdfExtensions();
    return std::find(list.begin(), list.end(), extension) != list.end();
}

}  // namespace quelvano

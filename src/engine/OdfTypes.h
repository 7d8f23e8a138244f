// The OpenDocument file types, recognised by extension alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quelvano {

// ".odt", ".ods", ".ott", ".odm", ".oth", ".ots", ".odg", ".otg", ".odp", ".otp", ".odf"
const std::vector<std::string>& OdfExtensions();

// The extension of a file name: from the last "." after the last "/", dot
// included, ASCII letters lower-cased; empty when the name has none.
std::string LowerExtension(std::string_view fileName);

bool IsOpenDocument(std::string_view fileName);

}  // namespace quelvano

// The parts of a path written with "/", taken textually.
#pragma once

#include <string>
#include <string_view>

namespace quelvano {

// Everything after the last "/" (the whole path when there is none).
std::string_view FileNameOf(std::string_view path);
// Whether anything exists at the path (a link counts by its target).
bool PathExists(const std::string& path);

// The file name without its last extension: "/d/offerta.v2.pdf" -> "offerta.v2".
std::string FileNameWithoutExtension(std::string_view path);

}  // namespace quelvano

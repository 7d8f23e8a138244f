// The parts of a path written with "/", taken textually.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quelvano {

// Everything after the last "/" (the whole path when there is none).
std::string_view FileNameOf(std::string_view path);
// Whether anything exists at the path (a link counts by its target).
bool PathExists(const std::string& path);
// Whether a directory is there (a link counts by its target).
bool IsDirectory(const std::string& path);
// Whether a regular file is there (a link counts by its target).
bool IsRegularFile(const std::string& path);

// The entries of a ":"-separated list such as PATH or XDG_CURRENT_DESKTOP,
// empty ones included; the views point into list.
std::vector<std::string_view> ColonListEntries(std::string_view list);

// The path made absolute against the working directory (unchanged when it is
// already, or when that cannot be done): for a program that runs elsewhere.
std::string AbsolutePath(const std::string& path);
// Resolves "." and ".." components textually; the result has no trailing "/"
// (the root is the empty text, a relative path that comes to nothing ".").
std::string ResolveDots(std::string_view piece);
// The absolute folder a piece of a list of folders names, as ResolveDots
// writes it: what two pieces are compared by.
std::string AbsoluteFolderKey(std::string_view piece);

// The file name without its last extension: "/d/offerta.v2.pdf" -> "offerta.v2".
std::string FileNameWithoutExtension(std::string_view path);

}  // namespace quelvano

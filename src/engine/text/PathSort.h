// Sorting many paths in the order of the run file list: ASCII letters compared
// in upper case, byte order breaking ties, stable for byte-equal paths.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace quelvano {

// Returns the positions of `paths` in sorted order, each byte-equal path only
// once (its first position). A most-significant-byte
// radix sort that skips the prefix shared by a whole bucket: each path is read
// a few times, not log n times, so a million paths cost about ten times as much
// as a hundred thousand, and the shared directory parts of paths cost little.
std::vector<std::size_t> PathSortOrder(const std::vector<std::string_view>& paths);

}  // namespace quelvano

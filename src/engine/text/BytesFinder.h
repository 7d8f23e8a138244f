// Finds a fixed byte string in many short texts: the search items are tested
// against every chunk of every document, through the C library's memmem (a
// shift table of byte pairs), or a first-byte scan for a pattern of a few bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quelvano {

class TBytesFinder {
public:
    TBytesFinder() = default;
    explicit TBytesFinder(std::string pattern);

    const std::string& Pattern() const { return pattern_; }
    // First position of the pattern in text at or after `from`, or npos.
    std::size_t Find(std::string_view text, std::size_t from = 0) const;

private:
    std::string pattern_;
};

}  // namespace quelvano

// Finds a fixed byte string in many short texts. The search items are tested
// against every chunk of every document, so the table is built once per item
// and each search costs a few steps of up to the item's length.
#pragma once

#include <array>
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
    std::array<std::uint32_t, 256> skip_{};  // Horspool shifts, used for longer patterns
};

}  // namespace quelvano

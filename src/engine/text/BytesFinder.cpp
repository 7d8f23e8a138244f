#include "BytesFinder.h"

#include <cstring>

namespace quelvano {

namespace {
// Below this length a first-byte scan with memchr is faster than shifting.
constexpr std::size_t kShiftFrom = 4;
}  // namespace

TBytesFinder::TBytesFinder(std::string pattern) : pattern_(std::move(pattern)) {
    const std::size_t m = pattern_.size();
    skip_.fill(static_cast<std::uint32_t>(m));
    for (std::size_t i = 0; i + 1 < m; ++i) {
        skip_[static_cast<unsigned char>(pattern_[i])] = static_cast<std::uint32_t>(m - 1 - i);
    }
}

std::size_t TBytesFinder::Find(std::string_view text, std::size_t from) const {
    const std::size_t m = pattern_.size();
    if (m < kShiftFrom) {
        return text.find(pattern_, from);
    }
    const char* data = text.data();
    const char last = pattern_[m - 1];
    for (std::size_t i = from; i + m <= text.size();) {
        const char c = data[i + m - 1];
        if (c == last && std::memcmp(data + i, pattern_.data(), m - 1) == 0) {
            return i;
        }
        i += skip_[static_cast<unsigned char>(c)];
    }
    return std::string_view::npos;
}

}  // namespace quelvano

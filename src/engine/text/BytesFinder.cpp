#include "BytesFinder.h"

#include <cstring>

namespace quelvano {

namespace {
// Below this length a first-byte scan with memchr is faster.
constexpr std::size_t kShiftFrom = 4;
}  // namespace

TBytesFinder::TBytesFinder(std::string pattern) : pattern_(std::move(pattern)) {}

std::size_t TBytesFinder::Find(std::string_view text, std::size_t from) const {
    const std::size_t m = pattern_.size();
    if (m < kShiftFrom) {
        return text.find(pattern_, from);
    }
    if (from >= text.size() || text.size() - from < m) {
        return std::string_view::npos;
    }
    // The C library's search (a shift table of byte pairs) is several times
    // faster than a shift by the last byte on running text.
    const void* at = ::memmem(text.data() + from, text.size() - from, pattern_.data(), m);
    return at == nullptr ? std::string_view::npos
                         : static_cast<std::size_t>(static_cast<const char*>(at) - text.data());
}

}  // namespace quelvano

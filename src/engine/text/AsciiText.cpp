#include "AsciiText.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace quelvano {

void UpperAsciiInPlace(char* text, std::size_t size) noexcept {
    // Branch-free, so that the compiler can fold many bytes per instruction.
    for (std::size_t i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        text[i] = static_cast<char>(b - (static_cast<unsigned char>(b - 'a') < 26 ? 32 : 0));
    }
}

void UpperAsciiInPlace(std::string& text) noexcept {
    UpperAsciiInPlace(text.data(), text.size());
}

std::string UpperAsciiCopy(std::string_view text) {
    std::string out(text);
    UpperAsciiInPlace(out);
    return out;
}

std::string LowerAsciiCopy(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
    }
    return out;
}

std::size_t MismatchAsciiNoCase(std::string_view a, std::string_view b) noexcept {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    size_t i = 0;
    // Paths share long identical prefixes: skip them eight bytes at a time.
    while (i + 8 <= n) {
        std::uint64_t x, y;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y) {
            break;
        }
        i += 8;
    }
    while (i < n && UpperAscii(a[i]) == UpperAscii(b[i])) {
        ++i;
    }
    return i;
}

int CompareAsciiNoCase(std::string_view a, std::string_view b) noexcept {
    const size_t i = MismatchAsciiNoCase(a, b);
    if (i < a.size() && i < b.size()) {
        const auto x = static_cast<unsigned char>(UpperAscii(a[i]));
        const auto y = static_cast<unsigned char>(UpperAscii(b[i]));
        return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() < b.size() ? -1 : 1;
}

int ComparePaths(std::string_view a, std::string_view b) noexcept {
    const int folded = CompareAsciiNoCase(a, b);
    if (folded != 0) {
        return folded;
    }
    return a.compare(b);
}

bool EqualsAsciiNoCase(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && CompareAsciiNoCase(a, b) == 0;
}

std::vector<std::string_view> SplitText(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::string_view TrimBlanksAndControls(std::string_view text) noexcept {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= 0x20) {
        ++first;
    }
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 0x20) {
        --last;
    }
    return text.substr(first, last - first);
}

size_t Utf8SequenceLength(std::string_view text, size_t i) noexcept {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        return 1;
    }
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0)
            lo = 0xA0;
        if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0)
            lo = 0x90;
        if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    if (i + len > text.size()) {
        return 0;
    }
    const auto b1 = static_cast<unsigned char>(text[i + 1]);
    if (b1 < lo || b1 > hi) {
        return 0;
    }
    for (size_t k = 2; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if (b < 0x80 || b > 0xBF) {
            return 0;
        }
    }
    return len;
}

std::size_t AsciiRunEnd(const char* p, std::size_t i, std::size_t n) noexcept {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    while (i + 8 <= n) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if ((word & kHighBits) != 0) {
            break;
        }
        i += 8;
    }
    while (i < n && static_cast<unsigned char>(p[i]) < 0x80) {
        ++i;
    }
    return i;
}

void TFoldedLine::Append(std::string_view text) {
    for (const char c : text) {
        if (full_) {
            return;
        }
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) {
            blank_ = !text_.empty();
            continue;
        }
        if (text_.size() + (blank_ ? 2 : 1) > limit_) {
            full_ = true;
            text_.erase(text_.size() - IncompleteUtf8Tail(text_));  // a whole character
            return;
        }
        if (blank_) {
            text_.push_back(' ');
            blank_ = false;
        }
        text_.push_back(c);
    }
}

int HexDigitValue(char c) noexcept {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

void AppendUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool IsValidUtf8(std::string_view text) noexcept {
    size_t i = 0;
    while (i < text.size()) {
        const size_t len = Utf8SequenceLength(text, i);
        if (len == 0) {
            return false;
        }
        i += len;
    }
    return true;
}

std::string RecodeUtf8(std::string_view text) {
    std::string out;
    AppendRecodedUtf8(text, out);
    return out;
}

void AppendRecodedUtf8(std::string_view text, std::string& out) {
    out.reserve(out.size() + text.size());
    size_t i = 0;
    while (i < text.size()) {
        // Fast path for runs of ASCII.
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            size_t j = i + 1;
            while (j < text.size() && static_cast<unsigned char>(text[j]) < 0x80) {
                ++j;
            }
            out.append(text.data() + i, j - i);
            i = j;
            continue;
        }
        const size_t len = Utf8SequenceLength(text, i);
        if (len == 0) {
            out.push_back('?');
            ++i;
        } else {
            out.append(text.data() + i, len);
            i += len;
        }
    }
}

namespace {

// What Windows-1252 makes of the bytes 0x80 to 0xFF, in UTF-8, asked of the
// C library's converter once; empty for the bytes it leaves undefined.
const std::array<std::string, 128>& Windows1252() {
    static const std::array<std::string, 128> table = [] {
        std::array<std::string, 128> out;
        const iconv_t convert = ::iconv_open("UTF-8", "WINDOWS-1252");
        if (convert == reinterpret_cast<iconv_t>(-1)) {
            return out;
        }
        for (std::size_t i = 0; i < out.size(); ++i) {
            char in = static_cast<char>(0x80 + i);
            char result[8];
            char* from = &in;
            char* to = result;
            std::size_t left = 1;
            std::size_t room = sizeof result;
            ::iconv(convert, nullptr, nullptr, nullptr, nullptr);
            if (::iconv(convert, &from, &left, &to, &room) != static_cast<std::size_t>(-1)) {
                out[i].assign(result, static_cast<std::size_t>(to - result));
            }
        }
        ::iconv_close(convert);
        return out;
    }();
    return table;
}

}  // namespace

namespace {

// The character beyond the Basic Multilingual Plane that a pair of surrogates
// each written as three UTF-8 bytes makes (CESU-8) at i, or 0.
char32_t Cesu8PairAt(std::string_view text, std::size_t i) {
    if (text.size() - i < 6) {
        return 0;
    }
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const auto continuation = [](unsigned char b) { return (b & 0xC0) == 0x80; };
    if (byte(0) != 0xED || byte(1) < 0xA0 || byte(1) > 0xAF || !continuation(byte(2)) ||
        byte(3) != 0xED || byte(4) < 0xB0 || byte(4) > 0xBF || !continuation(byte(5))) {
        return 0;
    }
    const char32_t high = 0xD000 | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    const char32_t low = 0xD000 | ((byte(4) & 0x3F) << 6) | (byte(5) & 0x3F);
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

}  // namespace

void AppendLineAsUtf8(std::string_view line, std::string& out) {
    const std::size_t start = out.size();
    out.reserve(start + line.size());
    std::size_t i = 0;
    while (i < line.size()) {
        if (static_cast<unsigned char>(line[i]) < 0x80) {
            const std::size_t j = AsciiRunEnd(line.data(), i + 1, line.size());
            out.append(line.data() + i, j - i);
            i = j;
            continue;
        }
        const std::size_t len = Utf8SequenceLength(line, i);
        if (len == 0) {
            if (const char32_t pair = Cesu8PairAt(line, i); pair != 0) {
                AppendUtf8(pair, out);
                i += 6;
                continue;
            }
            break;
        }
        out.append(line.data() + i, len);
        i += len;
    }
    if (i == line.size()) {
        return;
    }
    // Not UTF-8: the whole line in the older encoding.
    out.resize(start);
    const auto& table = Windows1252();
    for (const char c : line) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out.push_back(c);
        } else if (const std::string& character = table[b - 0x80]; !character.empty()) {
            out += character;
        } else {
            out.push_back('?');
        }
    }
}

namespace {

// The length of the space character (general category Zs, other than the
// blank) that starts at p[i]: the no-break spaces U+00A0, U+2007 and U+202F,
// the typographic spaces U+2000..U+200A, U+1680, U+205F and U+3000; 0 for
// anything else.
std::size_t UnicodeSpaceLength(const char* p, std::size_t i, std::size_t n) noexcept {
    const auto b = [p](std::size_t k) { return static_cast<unsigned char>(p[k]); };
    switch (b(i)) {
        case 0xC2:
            return i + 1 < n && b(i + 1) == 0xA0 ? 2 : 0;
        case 0xE1:
            return i + 2 < n && b(i + 1) == 0x9A && b(i + 2) == 0x80 ? 3 : 0;
        case 0xE2:
            if (i + 2 >= n) {
                return 0;
            }
            if (b(i + 1) == 0x80) {
                return b(i + 2) <= 0x8A || b(i + 2) == 0xAF ? 3 : 0;
            }
            return b(i + 1) == 0x81 && b(i + 2) == 0x9F ? 3 : 0;
        case 0xE3:
            return i + 2 < n && b(i + 1) == 0x80 && b(i + 2) == 0x80 ? 3 : 0;
        default:
            return 0;
    }
}

// A byte of each of the eight of a word that equals c: its high bit set.
constexpr std::uint64_t BytesEqual(std::uint64_t word, unsigned char c) noexcept {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    const std::uint64_t t = word ^ (0x0101010101010101ULL * c);
    return ~(((t & kLow7) + kLow7) | t | kLow7);
}

// Folds the blanks of text from a position on: every space character (with
// tabs, the tabulation too) is a blank, and a blank after a blank goes.
// Eight bytes at a time while none of them needs a look.
void FoldBlanks(std::string& text, std::size_t from, bool tabs) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    char* const p = text.data();
    const std::size_t n = text.size();
    std::size_t i = from;
    std::size_t out = from;
    // Most text needs nothing: while nothing moved, sixteen bytes at a time up
    // to the first that may need a look (a blank after a blank, told by the
    // bytes before; a tabulation or a line break; the first byte of a space
    // character).
    using TBytes16 = unsigned char __attribute__((vector_size(16)));
    const auto skipPlain = [&] {
        while (i >= 1 && i + 16 <= n) {
            TBytes16 bytes;
            TBytes16 before;
            std::memcpy(&bytes, p + i, 16);
            std::memcpy(&before, p + i - 1, 16);
            auto look = (bytes == 0xC2) | ((bytes - 0xE1) < 3) | ((bytes == ' ') & (before == ' '));
            if (tabs) {
                look |= (bytes == '\t') | (bytes == '\v');
            }
            std::uint64_t halves[2];
            std::memcpy(halves, &look, 16);
            if ((halves[0] | halves[1]) != 0) {
                return;
            }
            i += 16;
        }
    };
    while (i < n) {
        if (out == i) {
            skipPlain();
            out = i;
            if (i == n) {
                break;
            }
        }
        if (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            // A byte needs a look when it is not ASCII, a tabulation, or a
            // blank after a blank.
            const std::uint64_t blanks = BytesEqual(word, ' ');
            const std::uint64_t afterBlank = out > 0 && p[out - 1] == ' ' ? 0x80 : 0;
            std::uint64_t look = (word & kHighBits) | (blanks & ((blanks << 8) | afterBlank));
            if (tabs) {
                look |= BytesEqual(word, '\t') | BytesEqual(word, '\v');
            }
            const std::size_t plain =
                look == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(look)) / 8;
            if (out != i) {
                // Bytes not yet read lie past i + 8 only when all eight are plain.
                if (plain == 8) {
                    std::memcpy(p + out, &word, 8);
                } else {
                    for (std::size_t k = 0; k < plain; ++k) {
                        p[out + k] = p[i + k];
                    }
                }
            }
            out += plain;
            i += plain;
            if (plain == 8) {
                continue;
            }
        }
        const auto c = static_cast<unsigned char>(p[i]);
        // A line break inside a paragraph (\v) is a blank as tabulations are.
        std::size_t blank = c == ' ' || (tabs && (c == '\t' || c == '\v')) ? 1 : 0;
        if (c >= 0xC2 && c <= 0xE3) {
            blank = UnicodeSpaceLength(p, i, n);
        }
        if (blank == 0) {
            p[out++] = p[i++];
            continue;
        }
        if (out == 0 || p[out - 1] != ' ') {
            p[out++] = ' ';
        }
        i += blank;
        // The rest of the run (a page laid out by a converter is mostly runs).
        while (i < n) {
            const auto next = static_cast<unsigned char>(p[i]);
            if (next == ' ' || (tabs && (next == '\t' || next == '\v'))) {
                ++i;
            } else if (const std::size_t space =
                           next >= 0xC2 && next <= 0xE3 ? UnicodeSpaceLength(p, i, n) : 0;
                       space != 0) {
                i += space;
            } else {
                break;
            }
        }
    }
    text.resize(out);
}

}  // namespace

void FoldBlanksAndTabs(std::string& text, std::size_t from) {
    FoldBlanks(text, from, true);
}

void FoldBlankRuns(std::string& text, std::size_t from) {
    FoldBlanks(text, from, false);
}

std::uint64_t Fnv1a64(std::string_view bytes, std::uint64_t seed) noexcept {
    for (const unsigned char c : bytes) {
        seed = (seed ^ c) * 1099511628211ULL;
    }
    return seed;
}

std::string Hex64(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::size_t IncompleteUtf8Tail(std::string_view text) noexcept {
    // Walk back over at most three continuation bytes to the lead byte.
    std::size_t continuation = 0;
    while (continuation < 3 && continuation < text.size() &&
           (static_cast<unsigned char>(text[text.size() - 1 - continuation]) & 0xC0) == 0x80) {
        ++continuation;
    }
    if (continuation == text.size()) {
        return 0;
    }
    const auto lead = static_cast<unsigned char>(text[text.size() - 1 - continuation]);
    const std::size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xC2 && lead <= 0xDF ? 2
                                                              : 0;
    return length > continuation + 1 ? continuation + 1 : 0;
}

}  // namespace quelvano

// Byte-level text helpers shared by the engine. Letter case is folded for the
// ASCII letters only: accented letters and every other byte stay as they are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quelvano {

constexpr char UpperAscii(char c) noexcept {
    return (c >= 'a' && c <= 'z') ? char(c - 32) : c;
}

void UpperAsciiInPlace(std::string& text) noexcept;
void UpperAsciiInPlace(char* text, std::size_t size) noexcept;
std::string UpperAsciiCopy(std::string_view text);
std::string LowerAsciiCopy(std::string_view text);

// Compares with the ASCII letters in upper case, byte by byte (bytes as unsigned).
int CompareAsciiNoCase(std::string_view a, std::string_view b) noexcept;

// The total order of sorted path lists: ASCII case ignored first, byte order
// breaking ties, so that two names differing only in case are distinct neighbours.
int ComparePaths(std::string_view a, std::string_view b) noexcept;
inline bool PathLess(std::string_view a, std::string_view b) noexcept {
    return ComparePaths(a, b) < 0;
}

// Length of the prefix that a and b share, ASCII case ignored.
std::size_t MismatchAsciiNoCase(std::string_view a, std::string_view b) noexcept;

bool EqualsAsciiNoCase(std::string_view a, std::string_view b) noexcept;

// The pieces of text between separators, empty ones included ("a;;b;" gives
// "a", "", "b", ""). The views point into text.
std::vector<std::string_view> SplitText(std::string_view text, char separator);

// Removes bytes 0x00..0x20 from both ends.
std::string_view TrimBlanksAndControls(std::string_view text) noexcept;

// Length of the well-formed UTF-8 sequence starting at text[i], or 0 when the
// byte there does not start one (overlong forms, surrogates and values above
// U+10FFFF are not well formed).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) noexcept;

// A line gathered a piece at a time (a title, a subject) with blanks folded:
// every run of ASCII blanks and control characters is one blank, none at the
// start; at most limit bytes, cut at a whole character.
class TFoldedLine {
public:
    explicit TFoldedLine(std::size_t limit) : limit_(limit) {}
    void Append(std::string_view text);
    const std::string& Text() const { return text_; }

private:
    std::size_t limit_;
    std::string text_;
    bool blank_ = false;  // a blank waits for the next character
    bool full_ = false;
};

// The value of a hexadecimal digit (either case); -1 for any other character.
int HexDigitValue(char c) noexcept;

// Appends a code point (up to U+10FFFF, not a surrogate) as UTF-8.
void AppendUtf8(char32_t c, std::string& out);

// The end of the run of ASCII bytes of p[0, n) that starts at i.
std::size_t AsciiRunEnd(const char* p, std::size_t i, std::size_t n) noexcept;

// Replaces every byte that is not part of a well-formed UTF-8 sequence by '?'.
// Well-formed text comes back unchanged.
std::string RecodeUtf8(std::string_view text);
// The same, appended to out.
void AppendRecodedUtf8(std::string_view text, std::string& out);
bool IsValidUtf8(std::string_view text) noexcept;
// A line of a text file as UTF-8: as it is when it is UTF-8, also when its
// characters beyond the Basic Multilingual Plane are written as two encoded
// surrogates (CESU-8, as catdoc and Java write them), which become the
// characters; otherwise read as Windows-1252 (the superset of Latin-1 of old
// files), whose bytes that mean no character become '?'. Appended to out.
void AppendLineAsUtf8(std::string_view line, std::string& out);
// How many bytes at the end of text begin a UTF-8 character that the text
// does not finish (a lead byte and fewer continuation bytes than it
// announces); 0 when it ends on a whole character or on bytes that no more
// bytes could make valid.
std::size_t IncompleteUtf8Tail(std::string_view text) noexcept;

// FNV-1a, 64 bits, over the bytes, continuing from seed: a cheap fingerprint
// (of a cache entry, of a message) that is the same on every run.
// The first seed is not FNV-1a's offset basis (14695981039346656037): a digit
// of it went missing long ago. Any seed makes as good a fingerprint, and the
// names of the PDF text cache's entries are made with this one, so it stays.
inline constexpr std::uint64_t kFingerprintSeed = 1469598103934665603ULL;
std::uint64_t Fnv1a64(std::string_view bytes, std::uint64_t seed = kFingerprintSeed) noexcept;
// Sixteen lower-case hex digits.
std::string Hex64(std::uint64_t value);

// Collapses every run of blanks into one blank, from position `from` on (the
// text before it is known to hold no two blanks in a row); the other space
// characters of Unicode (no-break spaces first of all) are blanks too.
void FoldBlankRuns(std::string& text, std::size_t from = 0);
// The same with every tabulation taken as a blank first.
void FoldBlanksAndTabs(std::string& text, std::size_t from = 0);

}  // namespace quelvano

/*
 * Parses a file-name mask once into a list of tokens, then tests names against that list. Mask and
 * name go through the same UTF-8 decoder, so a token stands for one code point however many bytes
 * it takes, except for the run token, which takes zero or more. Parsing is where TMaskError is
 * raised; matching changes nothing, so one mask can serve many names. A mask list accepts a name
 * as soon as one of its masks does, so an empty list accepts none.
 */
#include "FileMask.h"

#include "AsciiText.h"

namespace quelvano {

namespace {

constexpr char32_t UpperCode(char32_t c) {
    return (c >= 'a' && c <= 'z') ? c - 32 : c;
}
constexpr char32_t LowerCode(char32_t c) {
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

// Decodes the next character at text[i]: a well-formed UTF-8 sequence gives its
// code point; any other byte gives a value above U+10FFFF of its own, so that it
// matches only itself.
char32_t NextChar(std::string_view text, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    const std::size_t len = Utf8SequenceLength(text, i);
    // i moves on by one byte even when no sequence starts here, so the decoding loops end on
    // malformed input. A stray byte 0xE9 with length 0 gives 0x1100E9, which no real character
    // equals.
    if (len <= 1) {
        ++i;
        return len == 1 ? b0 : 0x110000 + b0;
    }
    // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. "è" is C3 A8: 0xC3 gives 3, and 3 << 6 with 0x28 makes 0xE8.
    char32_t code = b0 & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
        code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += len;
    return code;
}

std::vector<char32_t> Decode(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        out.push_back(NextChar(text, i));
    }
    return out;
}

}  // namespace

TMaskError::TMaskError(const std::string& mask)
    : std::runtime_error("Maschera dei nomi di file non valida: \"" + mask +
                         "\" (insieme di caratteri tra parentesi quadre non chiuso o errato)"),
      mask_(mask) {}

TFileMask::TFileMask(std::string_view mask) {
    const std::vector<char32_t> chars = Decode(mask);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        if (c == '*') {
            // Neighbouring stars become one token, so "a**b" gives three tokens and matches as
            // "a*b" does.
            if (tokens_.empty() || tokens_.back().TokenKind != Kind::AnyRun) {
                tokens_.emplace_back(Kind::AnyRun);
            }
        } else if (c == '?') {
            tokens_.emplace_back(Kind::AnyOne);
        } else if (c == '[') {
            Token set(Kind::Set);
            std::size_t j = i + 1;
            if (j < chars.size() && (chars[j] == '!' || chars[j] == '^')) {
                set.Negated = true;
                ++j;
            }
            bool closed = false;
            bool first = true;
            while (j < chars.size()) {
                // A "]" in first place is a member of the set, so "[]a]" holds "]" and "a", while
                // "[]" alone is unclosed and raises the error.
                if (chars[j] == ']' && !first) {
                    closed = true;
                    break;
                }
                first = false;
                const char32_t low = chars[j];
                // A "-" makes a range only with a character on each side: "[a-]" holds "a" and
                // "-".
                if (j + 2 < chars.size() && chars[j + 1] == '-' && chars[j + 2] != ']') {
                    const char32_t high = chars[j + 2];
                    // The bounds are compared as written, before any case folding, so "[a-Z]" is
                    // refused (0x61 is above 0x5A).
                    if (high < low) {
                        throw TMaskError(std::string(mask));
                    }
                    set.Ranges.push_back(Range{low, high});
                    j += 3;
                } else {
                    set.Ranges.push_back(Range{low, low});
                    ++j;
                }
            }
            if (!closed) {
                throw TMaskError(std::string(mask));
            }
            tokens_.push_back(std::move(set));
            // i stays on the closing "]"; the loop's own step passes it.
            i = j;
        } else {
            Token literal(Kind::Literal);
            literal.Literal = UpperCode(c);
            tokens_.push_back(literal);
        }
    }
}

bool TFileMask::TokenMatches(const Token& token, char32_t c) const {
    switch (token.TokenKind) {
        case Kind::Literal:
            return token.Literal == UpperCode(c);
        case Kind::AnyOne:
            return true;
        case Kind::Set: {
            // Range bounds keep the case they were written in, so both cases of the character are
            // tried: "B" falls in "[a-c]" through "b". Negation comes afterwards, so "[!a]"
            // refuses "A" too.
            const char32_t upper = UpperCode(c), lower = LowerCode(c);
            bool inSet = false;
            for (const Range& r : token.Ranges) {
                if ((upper >= r.Low && upper <= r.High) || (lower >= r.Low && lower <= r.High)) {
                    inSet = true;
                    break;
                }
            }
            return inSet != token.Negated;
        }
        case Kind::AnyRun:
            break;
    }
    return false;
}

bool TFileMask::Matches(std::string_view name) const {
    // Names are short; decoding into a small buffer keeps "?" one character.
    char32_t buffer[256];
    std::vector<char32_t> big;
    const char32_t* chars = buffer;
    std::size_t count = 0;
    // A character takes at least one byte, so a name of up to 256 bytes cannot overrun the buffer.
    if (name.size() <= std::size(buffer)) {
        for (std::size_t i = 0; i < name.size();) {
            buffer[count++] = NextChar(name, i);
        }
    } else {
        big = Decode(name);
        chars = big.data();
        count = big.size();
    }

    // Greedy matching that backtracks to the last "*" only: linear in practice.
    std::size_t t = 0, c = 0;
    // SIZE_MAX means that no star has been met, so a mismatch is final.
    std::size_t starToken = SIZE_MAX, starChar = 0;
    while (c < count) {
        if (t < tokens_.size() && tokens_[t].TokenKind == Kind::AnyRun) {
            starToken = t++;
            starChar = c;
        } else if (t < tokens_.size() && TokenMatches(tokens_[t], chars[c])) {
            ++t;
            ++c;
        } else if (starToken != SIZE_MAX) {
            // The last star takes one more character and the tokens after it start again. With
            // "a*bc" and "abbc", the star first takes nothing, "c" fails on the second "b", then
            // the star takes the first "b" and the rest matches.
            t = starToken + 1;
            c = ++starChar;
        } else {
            return false;
        }
    }
    // Stars left over match nothing, so "a*" accepts "a"; another token left over means the name
    // was too short.
    while (t < tokens_.size() && tokens_[t].TokenKind == Kind::AnyRun) {
        ++t;
    }
    return t == tokens_.size();
}

TFileMaskList::TFileMaskList(std::string_view masks) {
    for (const std::string_view mask : SplitText(masks, ';')) {
        if (!mask.empty()) {
            masks_.emplace_back(mask);
        }
    }
}

bool TFileMaskList::Matches(std::string_view name) const {
    for (const TFileMask& mask : masks_) {
        if (mask.Matches(name)) {
            return true;
        }
    }
    return false;
}

}  // namespace quelvano

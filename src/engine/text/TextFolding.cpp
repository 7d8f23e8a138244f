#include "TextFolding.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

#include "AsciiText.h"

namespace quelvano {

namespace {

bool IsApostrophe(UChar32 c) {
    return c == 0x2019 || c == 0x2018 || c == 0x02BC;
}

// A mark (non-spacing, spacing or enclosing) or a character that is never
// seen (soft hyphen, zero-width joiners, byte order mark, variation selectors).
bool Dropped(UChar32 c) {
    constexpr std::int32_t kMarks = U_GC_MN_MASK | U_GC_MC_MASK | U_GC_ME_MASK;
    return (U_GET_GC_MASK(c) & kMarks) != 0 ||
           u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

// One character folded by the rules, as UTF-8, appended to out.
void FoldCodePoint(UChar32 c, TFoldRules rules, std::string& out) {
    if (rules.Apostrophes && IsApostrophe(c)) {
        out.push_back('\'');
        return;
    }
    if (rules.Canonical && c == 0x00AD) {
        return;  // a soft hyphen is never seen
    }
    if (rules.Canonical && c == 0x2011) {
        out.push_back('-');
        return;
    }
    if (!rules.Accents) {
        AppendUtf8(static_cast<char32_t>(rules.Case ? u_foldCase(c, U_FOLD_CASE_DEFAULT) : c), out);
        return;
    }
    // Compatibility decomposition, full case folding and decomposition again
    // (folding may give a letter that decomposes), then marks dropped.
    UErrorCode error = U_ZERO_ERROR;
    const UNormalizer2* decompose = unorm2_getNFKDInstance(&error);
    UChar source[2];
    std::int32_t sourceLength = 0;
    U16_APPEND_UNSAFE(source, sourceLength, c);
    constexpr std::int32_t kRoom = 64;  // no character decomposes and folds to more
    UChar decomposed[kRoom];
    std::int32_t length =
        unorm2_normalize(decompose, source, sourceLength, decomposed, kRoom, &error);
    if (rules.Case && U_SUCCESS(error)) {
        UChar folded[kRoom];
        const std::int32_t foldedLength =
            u_strFoldCase(folded, kRoom, decomposed, length, U_FOLD_CASE_DEFAULT, &error);
        length = unorm2_normalize(decompose, folded, foldedLength, decomposed, kRoom, &error);
    }
    if (U_FAILURE(error) || length > kRoom) {
        AppendUtf8(static_cast<char32_t>(c), out);
        return;
    }
    for (std::int32_t i = 0; i < length;) {
        UChar32 d;
        U16_NEXT(decomposed, i, length, d);
        if (rules.Apostrophes && IsApostrophe(d)) {
            out.push_back('\'');
        } else if (!Dropped(d)) {
            AppendUtf8(static_cast<char32_t>(d), out);
        }
    }
}

// Whether c belongs to the character before it (a combining mark).
bool Combining(UChar32 c) {
    return c >= 0x0300 && u_getCombiningClass(c) != 0;
}

// The character that base and a combining mark make together when there is
// one (canonical composition: "e" + U+0300 is "è"), else -1.
UChar32 Composed(UChar32 base, UChar32 mark) {
    UErrorCode error = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&error);
    return U_SUCCESS(error) ? unorm2_composePair(nfc, base, mark) : -1;
}

// Where the character that ends at end begins (end > 0).
std::size_t CharacterStart(const char* p, std::size_t end) {
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(p[start]) & 0xC0) == 0x80) {
        --start;
    }
    return start;
}

}  // namespace

// The folded form of the characters of the Basic Multilingual Plane, made
// for each set of rules a block of 256 characters at a time, the first time a
// character of the block is folded (most text uses a few blocks).
struct TTextFolding::TTable {
    // Block b's character c is Pool[Offsets[c & 0xFF], Offsets[(c & 0xFF) + 1]).
    struct TBlock {
        std::array<std::uint16_t, 257> Offsets{};
        std::string Pool;
    };

    TFoldRules Rules;
    std::array<std::atomic<const TBlock*>, 256> Blocks{};
    std::mutex Making;

    explicit TTable(TFoldRules rules) : Rules(rules) {}
    const TBlock& BlockOf(UChar32 c) {
        std::atomic<const TBlock*>& slot = Blocks[static_cast<std::size_t>(c >> 8)];
        if (const TBlock* block = slot.load(std::memory_order_acquire)) {
            return *block;
        }
        const std::lock_guard<std::mutex> lock(Making);
        if (const TBlock* block = slot.load(std::memory_order_acquire)) {
            return *block;
        }
        auto* made = new TBlock;
        const UChar32 first = c & ~0xFF;
        for (UChar32 k = 0; k < 256; ++k) {
            made->Offsets[static_cast<std::size_t>(k)] =
                static_cast<std::uint16_t>(made->Pool.size());
            if (!U_IS_SURROGATE(first + k)) {
                FoldCodePoint(first + k, Rules, made->Pool);
            }
        }
        made->Offsets[256] = static_cast<std::uint16_t>(made->Pool.size());
        slot.store(made, std::memory_order_release);
        return *made;
    }

    // The folded form of one character; scratch holds it when it is made now.
    std::string_view Of(UChar32 c, std::string& scratch) {
        if (c < 0x10000) {
            const TBlock& block = BlockOf(c);
            const auto i = static_cast<std::size_t>(c & 0xFF);
            return std::string_view(block.Pool)
                .substr(block.Offsets[i], block.Offsets[i + 1] - block.Offsets[i]);
        }
        scratch.clear();
        FoldCodePoint(c, Rules, scratch);
        return scratch;
    }
};

namespace {

// The tables, made the first time a set of rules is used and kept to the end
// of the process (a worker may still fold while the program exits).
TTextFolding::TTable& TableFor(TFoldRules rules) {
    static std::array<std::once_flag, 16> made;
    static std::array<TTextFolding::TTable*, 16> tables{};
    const std::size_t i = (rules.Case ? 1 : 0) | (rules.Accents ? 2 : 0) |
                          (rules.Apostrophes ? 4 : 0) | (rules.Canonical ? 8 : 0);
    std::call_once(made[i], [&] { tables[i] = new TTextFolding::TTable(rules); });
    return *tables[i];
}

// Lowers the ASCII letters of the run of ASCII bytes that starts at i, eight
// bytes at a time; returns the run's end.
std::size_t LowerAsciiRun(char* p, std::size_t i, std::size_t n) noexcept {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    while (i + 8 <= n) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if ((word & kHighBits) != 0) {
            break;
        }
        // The high bit of each byte from 'A' up, and of each byte above 'Z'.
        const std::uint64_t fromA = word + kOnes * (0x80 - 'A');
        const std::uint64_t aboveZ = word + kOnes * (0x80 - 'Z' - 1);
        word |= (fromA & ~aboveZ & kHighBits) >> 2;  // + 0x20 for each capital
        std::memcpy(p + i, &word, 8);
        i += 8;
    }
    for (; i < n && static_cast<unsigned char>(p[i]) < 0x80; ++i) {
        const auto b = static_cast<unsigned char>(p[i]);
        p[i] = static_cast<char>(b + (static_cast<unsigned char>(b - 'A') < 26 ? 32 : 0));
    }
    return i;
}

// The character that begins p[0, left), by ICU's decoder: its code point, or
// a negative value for bytes that are not UTF-8; length gets its bytes.
UChar32 NextCharacter(const char* p, std::size_t left, std::size_t& length) noexcept {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(p);
    std::int32_t end = 0;
    UChar32 c = 0;
    U8_NEXT(bytes, end, static_cast<std::int32_t>(std::min<std::size_t>(left, 4)), c);
    length = static_cast<std::size_t>(end);
    return c;
}

}  // namespace

bool StartsWithMark(std::string_view text) {
    std::size_t length = 0;
    const UChar32 c = NextCharacter(text.data(), text.size(), length);
    constexpr std::int32_t kMarks = U_GC_MN_MASK | U_GC_MC_MASK | U_GC_ME_MASK;
    return c >= 0 && (U_GET_GC_MASK(c) & kMarks) != 0;
}

TTextFolding::TTextFolding(TFoldRules rules) {
    composes_ = rules.Canonical && !rules.Accents;  // marks are dropped then
    if (rules.Case || rules.Accents || rules.Apostrophes || rules.Canonical) {
        table_ = &TableFor(rules);
        lowerAscii_ = rules.Case;
    }
}

bool TTextFolding::ComposePair(std::string& text, std::size_t& i, std::size_t length,
                               int mark) const {
    if (!composes_ || i == 0) {
        return false;
    }
    const std::size_t start = CharacterStart(text.data(), i);
    std::size_t baseLength = 0;
    const UChar32 base = NextCharacter(text.data() + start, i - start, baseLength);
    const UChar32 composed = base >= 0 && start + baseLength == i ? Composed(base, mark) : -1;
    if (composed < 0) {
        return false;
    }
    std::string bytes;
    AppendUtf8(static_cast<char32_t>(composed), bytes);
    text.replace(start, i + length - start, bytes);
    i = start + bytes.size();
    return true;
}

void TTextFolding::Fold(std::string& text, std::size_t from) const {
    if (table_ == nullptr) {
        return;
    }
    char* p = text.data();
    std::size_t n = text.size();
    std::string scratch;
    for (std::size_t i = from; i < n;) {
        i = lowerAscii_ ? LowerAsciiRun(p, i, n) : AsciiRunEnd(p, i, n);
        if (i == n) {
            break;
        }
        std::size_t length = 0;
        const UChar32 c = NextCharacter(p + i, n - i, length);
        if (c < 0) {
            i += length;  // not UTF-8: stays
            continue;
        }
        // A combining mark makes one character with the letter before it
        // (already folded, also when it lies before from) where one exists.
        if (Combining(c) && ComposePair(text, i, length, c)) {
            p = text.data();
            n = text.size();
            continue;
        }
        const std::string_view folded = table_->Of(c, scratch);
        if (folded.size() != length) {
            // The rest moves: it is folded into a new string.
            std::string rest;
            rest.reserve(n - i + 16);
            AppendFolded(std::string_view(text).substr(i), rest, nullptr);
            text.resize(i);
            text += rest;
            return;
        }
        std::memcpy(p + i, folded.data(), length);
        i += length;
    }
}

void TTextFolding::FoldMapped(std::string_view text, std::string& out,
                              std::vector<std::uint32_t>& origins) const {
    AppendFolded(text, out, &origins);
}

void TTextFolding::AppendFolded(std::string_view text, std::string& out,
                                std::vector<std::uint32_t>* origins) const {
    std::string scratch;
    for (std::size_t i = 0; i < text.size();) {
        // A run of ASCII bytes at once.
        const std::size_t asciiEnd = AsciiRunEnd(text.data(), i, text.size());
        if (asciiEnd > i) {
            const std::size_t at = out.size();
            out.append(text.data() + i, asciiEnd - i);
            if (lowerAscii_) {
                LowerAsciiRun(out.data(), at, out.size());
            }
            if (origins != nullptr) {
                for (std::size_t k = i; k < asciiEnd; ++k) {
                    origins->push_back(static_cast<std::uint32_t>(k));
                }
            }
            i = asciiEnd;
            continue;
        }
        std::size_t length = 0;
        const UChar32 c = NextCharacter(text.data() + i, text.size() - i, length);
        if (c >= 0 && Combining(c) && table_ != nullptr && !out.empty()) {
            // Composed with the letter before it: the character's bytes all
            // come from that letter.
            const std::size_t start = CharacterStart(out.data(), out.size());
            std::size_t end = out.size();
            if (ComposePair(out, end, 0, c)) {
                if (origins != nullptr && start < origins->size()) {
                    const std::uint32_t origin = (*origins)[start];
                    origins->resize(start);
                    origins->resize(end, origin);
                }
                i += length;
                continue;
            }
        }
        // Bytes that are not UTF-8 stay, as everything when nothing folds.
        const std::string_view folded =
            c < 0 || table_ == nullptr ? text.substr(i, length) : table_->Of(c, scratch);
        out += folded;
        if (origins != nullptr) {
            origins->insert(origins->end(), folded.size(), static_cast<std::uint32_t>(i));
        }
        i += length;
    }
}

}  // namespace quelvano

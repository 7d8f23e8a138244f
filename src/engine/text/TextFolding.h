// How a document's text and the search text are brought to one form before
// they are compared: letter case folded for every letter (Unicode simple case
// folding), optionally accents and the other marks removed after compatibility
// decomposition ("Città" = "citta", "ﬁne" = "fine", "Straße" = "strasse"),
// the typographic apostrophes made the typed one, and canonical equivalents
// made one form (composed). Each character is folded on
// its own, so a piece of text folds the same wherever it was cut, and the
// folded text can be traced back to the characters it came from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quelvano {

struct TFoldRules {
    bool Case = false;         // fold letter case
    bool Accents = false;      // decompose (compatibility) and drop marks and invisible characters
    bool Apostrophes = false;  // U+2018, U+2019 and U+02BC are "'"
    // Canonical equivalents one text (a letter and the combining marks after
    // it composed where they make one character: "e" + U+0300 is "è"), the
    // soft hyphen no text, the non-breaking hyphen U+2011 a "-".
    bool Canonical = false;
};

// Whether text begins with a combining mark (a character that belongs to the
// one before it): an occurrence followed by one ends inside a character.
bool StartsWithMark(std::string_view text);

class TTextFolding {
public:
    TTextFolding() = default;  // folds nothing
    explicit TTextFolding(TFoldRules rules);

    bool FoldsNothing() const { return table_ == nullptr; }

    // Folds text from `from` on, in place; the text may get shorter or
    // longer. Bytes that are not UTF-8 stay as they are.
    void Fold(std::string& text, std::size_t from = 0) const;
    // Appends text folded to out and, for each byte appended, the offset in
    // text of the character it comes from to origins.
    void FoldMapped(std::string_view text, std::string& out,
                    std::vector<std::uint32_t>& origins) const;

    struct TTable;

private:
    void AppendFolded(std::string_view text, std::string& out,
                      std::vector<std::uint32_t>* origins) const;
    // Composes the combining mark mark, length bytes at text[i], with the
    // character before it when the two make one; i then points past it.
    bool ComposePair(std::string& text, std::size_t& i, std::size_t length, int mark) const;

    TTable* table_ = nullptr;  // shared by every folding with the same rules
    bool lowerAscii_ = false;
    bool composes_ = false;  // canonical composition of combining marks
};

}  // namespace quelvano

// The matcher: turns the user's search text into search items and tests
// extracted text against them, chunk by chunk, whatever reader the text came
// from.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "BytesFinder.h"
#include "MatchOptions.h"
#include "TextFolding.h"

namespace quelvano {

// A byte that may stand right before and after a whole-word match: the
// blank, ASCII punctuation and the control bytes from tabulation to carriage
// return (line ends separate words like blanks do).
bool IsWordSeparator(unsigned char c) noexcept;

class TTextMatcher : public TMatchOptions {
public:
    struct SearchItem {
        TBytesFinder Text;     // as prepared (folded: Fold)
        TBytesFinder Recoded;  // Text read as the plain-text reader reads a line (UTF-8)
        bool Found = false;
        // The longest run of ASCII letters and digits of each, in lower case
        // (empty: none): what every occurrence holds, however folded.
        TBytesFinder TextCore;
        TBytesFinder RecodedCore;
    };

    // Builds the search items; the options (TMatchOptions) are set before.
    // Folding blanks, the text's tabulations, line ends and runs of blanks
    // are one blank, as in the documents.
    void PrepareSearchText(std::string_view searchText);
    void ClearFoundFlags();
    // Tests the accumulated text; recode is true for text read from plain-text
    // files, whose lines went through the UTF-8 round trip. For whole words,
    // the start of the text separates only when it is the start of the
    // document's text (nothing was cut from it), and its end only when the
    // last chunk ended at a line, a paragraph or the document's end; an
    // occurrence that touches an end that is no separator is decided once the
    // next chunk has come.
    bool MatchText(std::string_view text, bool recode, bool startSeparates = true,
                   bool endSeparates = true);
    // Shortens the accumulated text after a failed test, keeping just enough
    // of its end for an occurrence split across two chunks (with whole words,
    // also for one that touched the end, and the byte before it). Returns
    // whether anything was cut.
    bool KeepTail(std::string& text) const;
    // Folds a chunk (from a character boundary on) as the search text was:
    // letter case unless it counts, accents when they are ignored, and with
    // blanks folded the typographic apostrophes. The chunk may change length.
    void Fold(std::string& chunk, std::size_t from = 0) const { folding_.Fold(chunk, from); }
    const TTextFolding& Folding() const { return folding_; }

    // The occurrence that decided the last successful MatchText, in the text
    // it tested: the phrase; in the any-word mode the first word in the text;
    // in the all-words mode the word that was still missing (the later one
    // when several were).
    struct Occurrence {
        std::size_t Offset = 0;
        std::size_t Length = 0;
    };
    Occurrence DecidingOccurrence() const { return occurrence_; }

    const std::vector<SearchItem>& SearchItems() const { return items_; }

    // Whether the text may hold what is looked for, told by its most folded
    // form (MostFoldedText): false only when it cannot, whatever the options
    // (an item's core that it lacks), so that such a text need not be searched.
    bool MayOccurIn(std::string_view mostFolded) const;
    int LongestItem() const { return longestItem_; }
    bool WholeWordsActive() const { return wholeWordsActive_; }

private:
    std::vector<SearchItem> items_;
    TTextFolding folding_;
    int longestItem_ = 0;
    bool wholeWordsActive_ = false;
    Occurrence occurrence_;
};

}  // namespace quelvano

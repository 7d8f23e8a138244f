#include "TextMatcher.h"

#include <algorithm>

#include "AsciiText.h"

namespace quelvano {

bool IsWordSeparator(unsigned char c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x20 && c <= 0x2F) || (c >= 0x3A && c <= 0x3F) ||
           (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

namespace {

// The longest run of ASCII letters and digits of a folded text, in lower
// case: a folding of any strength leaves an ASCII letter or digit as it is
// (but for its case), so every text that folds to one holding the run holds
// it in its most folded form.
std::string AsciiCore(std::string_view folded) {
    std::string_view longest;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= folded.size(); ++i) {
        const auto c = i < folded.size() ? static_cast<unsigned char>(folded[i] | 0x20) : 0;
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
        if (!alnum) {
            if (i - start > longest.size()) {
                longest = folded.substr(start, i - start);
            }
            start = i + 1;
        }
    }
    return LowerAsciiCopy(longest);
}

}  // namespace

bool TTextMatcher::MayOccurIn(std::string_view mostFolded) const {
    const auto mayOccur = [mostFolded](const SearchItem& item) {
        for (const TBytesFinder* core : {&item.TextCore, &item.RecodedCore}) {
            if (core->Pattern().empty() || core->Find(mostFolded) != std::string_view::npos) {
                return true;
            }
        }
        return false;
    };
    return AllWords ? std::all_of(items_.begin(), items_.end(), mayOccur)
                    : std::any_of(items_.begin(), items_.end(), mayOccur);
}

void TTextMatcher::PrepareSearchText(std::string_view typed) {
    longestItem_ = 0;
    items_.clear();
    folding_ = TTextFolding(TFoldRules{!CaseSensitive, IgnoreAccents, NormaliseSpaces, true});
    // Blanks folded in the documents are folded in what is looked for too:
    // tabulations, line ends and the other spaces are blanks, a run of blanks
    // one blank.
    std::string folded;
    // A phrase's line feed, though, is the end of a paragraph to the readers
    // that keep paragraphs apart (documents of XML); blanks around it go.
    std::string paragraphs;
    if (NormaliseSpaces) {
        folded.assign(typed);
        std::replace_if(
            folded.begin(), folded.end(), [](char c) { return c == '\t' || c == '\r'; }, ' ');
        paragraphs = folded;
        std::replace(folded.begin(), folded.end(), '\n', ' ');
        FoldBlankRuns(folded);
        FoldBlankRuns(paragraphs);
        std::string kept;
        for (std::size_t i = 0; i < paragraphs.size(); ++i) {
            const bool besideLineFeed = (i > 0 && paragraphs[i - 1] == '\n') ||
                                        (i + 1 < paragraphs.size() && paragraphs[i + 1] == '\n');
            if (paragraphs[i] != ' ' || !besideLineFeed) {
                kept.push_back(paragraphs[i]);
            }
        }
        paragraphs.swap(kept);
        typed = folded;
    }
    const std::string_view searchText = typed;
    std::vector<std::string> texts;
    if (StandardSearch) {
        texts.emplace_back(NormaliseSpaces ? std::string_view(paragraphs) : searchText);
    } else {
        // Words are separated by blanks only; a tabulation stays inside a word.
        for (const std::string_view word : SplitText(TrimBlanksAndControls(searchText), ' ')) {
            if (!word.empty()) {
                texts.emplace_back(word);
            }
        }
    }
    for (std::string& text : texts) {
        std::string recoded;
        AppendLineAsUtf8(text, recoded);
        if (NormaliseSpaces) {
            // Line by line, with blanks folded, a line's end is a blank.
            std::replace(recoded.begin(), recoded.end(), '\n', ' ');
            FoldBlankRuns(recoded);
        }
        Fold(text);
        Fold(recoded);
        if (static_cast<int>(std::max(text.size(), recoded.size())) > longestItem_) {
            longestItem_ = static_cast<int>(std::max(text.size(), recoded.size()));
        }
        std::string textCore = AsciiCore(text);
        std::string recodedCore = AsciiCore(recoded);
        items_.push_back(SearchItem{TBytesFinder(std::move(text)), TBytesFinder(std::move(recoded)),
                                    false, TBytesFinder(std::move(textCore)),
                                    TBytesFinder(std::move(recodedCore))});
    }
    wholeWordsActive_ = StandardSearch && WholeWordsOnly;
}

void TTextMatcher::ClearFoundFlags() {
    for (SearchItem& item : items_) {
        item.Found = false;
    }
}

bool TTextMatcher::MatchText(std::string_view text, bool recode, bool startSeparates,
                             bool endSeparates) {
    bool matched = false;
    // The occurrence kept: the earliest found, except in the all-words mode,
    // where it is the latest of the words found here for the first time (the
    // words found before are not looked for again).
    bool kept = false;
    const auto keep = [&](std::size_t offset, std::size_t length) {
        if (!kept || (AllWords ? offset > occurrence_.Offset : offset < occurrence_.Offset)) {
            occurrence_ = {offset, length};
            kept = true;
        }
    };
    for (SearchItem& item : items_) {
        const TBytesFinder& finder = recode ? item.Recoded : item.Text;
        const std::size_t length = finder.Pattern().size();
        // A word of the all-words mode that was found needs no second look.
        if (length == 0 || (AllWords && item.Found)) {
            continue;
        }
        // With accents counting, an occurrence that ends where the text's
        // character goes on with a combining mark ("cafe" in "cafe" + U+0301)
        // is none: the marks are the text's decomposed accents.
        const auto accepted = [&](std::size_t p) {
            const std::size_t after = p + length;
            if (!IgnoreAccents && after < text.size() &&
                static_cast<unsigned char>(text[after]) >= 0xCC &&
                StartsWithMark(text.substr(after))) {
                return false;
            }
            if (!wholeWordsActive_) {
                return true;
            }
            const bool startOk =
                p == 0 ? startSeparates : IsWordSeparator(static_cast<unsigned char>(text[p - 1]));
            const bool endOk = after == text.size()
                                   ? endSeparates
                                   : IsWordSeparator(static_cast<unsigned char>(text[after]));
            return startOk && endOk;
        };
        for (std::size_t p = finder.Find(text); p != std::string_view::npos;
             p = finder.Find(text, p + 1)) {
            if (accepted(p)) {
                keep(p, length);
                item.Found = true;
                matched = true;
                break;
            }
        }
    }
    if (!matched) {
        return false;
    }
    if (!AllWords) {
        return true;
    }
    for (const SearchItem& item : items_) {
        if (!item.Found) {
            return false;
        }
    }
    return true;
}

bool TTextMatcher::KeepTail(std::string& text) const {
    // An occurrence still to be found ends in the next chunk, so the last
    // longest - 1 bytes would do; with whole words one that touched the end
    // is still undecided (longest bytes) and needs the byte before it.
    const std::size_t keep = static_cast<std::size_t>(longestItem_) + (wholeWordsActive_ ? 1 : 0);
    if (text.size() <= keep) {
        return false;
    }
    text.erase(0, text.size() - keep);
    return true;
}

}  // namespace quelvano

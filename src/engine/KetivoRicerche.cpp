#include "KetivoRicerche.h"

#include <algorithm>
#include <cstring>

#include "AsciiText.h"
#include "KetivoLeggiXmlOooConSax.h"

namespace quelvano {

bool IsWordSeparator(unsigned char c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x20 && c <= 0x2F) || (c >= 0x3A && c <= 0x3F) ||
           (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

TRicerche::TRicerche() = default;
TRicerche::~TRicerche() = default;

void TRicerche::PrepareSearchText(std::string_view searchText) {
    longestItem_ = 0;
    items_.clear();
    std::vector<std::string> texts;
    if (StandardSearch) {
        texts.emplace_back(searchText);
    } else {
        // Words are separated by blanks only; a tabulation stays inside a word.
        for (const std::string_view word : SplitText(TrimBlanksAndControls(searchText), ' ')) {
            if (!word.empty()) {
                texts.emplace_back(word);
            }
        }
    }
    for (std::string& text : texts) {
        FoldCase(text);
        if (static_cast<int>(text.size()) > longestItem_) {
            longestItem_ = static_cast<int>(text.size());
        }
        std::string recoded = RecodeUtf8(text);
        items_.push_back(
            SearchItem{TBytesFinder(std::move(text)), TBytesFinder(std::move(recoded)), false});
    }
    wholeWordsActive_ = StandardSearch && WholeWordsOnly;
}

void TRicerche::ClearFoundFlags() {
    for (SearchItem& item : items_) {
        item.Found = false;
    }
}

void TRicerche::FoldCase(std::string& chunk) const {
    if (!CaseSensitive) {
        UpperAsciiInPlace(chunk);
    }
}

bool TRicerche::MatchText(std::string_view text, bool recode) {
    bool matched = false;
    for (SearchItem& item : items_) {
        const TBytesFinder& finder = recode ? item.Recoded : item.Text;
        const std::size_t length = finder.Pattern().size();
        if (length == 0) {
            continue;
        }
        std::size_t p = finder.Find(text);
        if (p == std::string_view::npos) {
            continue;
        }
        if (!wholeWordsActive_) {
            item.Found = true;
            matched = true;
            continue;
        }
        while (p != std::string_view::npos && !matched) {
            const std::size_t after = p + length;
            const bool startOk = p == 0 || IsWordSeparator(static_cast<unsigned char>(text[p - 1]));
            const bool endOk =
                after == text.size() || IsWordSeparator(static_cast<unsigned char>(text[after]));
            if (startOk && endOk) {
                item.Found = true;
                matched = true;
            } else {
                p = finder.Find(text, p + 1);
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

void TRicerche::KeepTail(std::string& text) const {
    const std::size_t n = text.size() + (wholeWordsActive_ ? 1 : 0);
    const auto longest = static_cast<std::size_t>(longestItem_);
    if (n > longest) {
        text.erase(0, std::min(text.size(), n - longest));
    }
}

TSearchOutcome TRicerche::SearchOdfContent(std::string_view content) {
    TLeggiXmlOooConSax reader;
    contentReader_ = &reader;
    odfFound_ = false;
    odfText_.clear();
    reader.OnChunk = [this](const std::string& element, std::string& chunk) {
        OdfChunk(element, chunk);
    };
    TSearchOutcome outcome;
    try {
        reader.Parse(content);
        outcome = odfFound_ ? TSearchOutcome::soFound : TSearchOutcome::soNotFound;
    } catch (...) {
        outcome = TSearchOutcome::soFailed;
    }
    contentReader_ = nullptr;
    return outcome;
}

void TRicerche::OdfChunk(const std::string& elementName, std::string& chunk) {
    if (!odfFound_) {
        if (NormaliseSpaces && !chunk.empty() &&
            (elementName == "text:tab" || elementName == "text:line-break")) {
            chunk.back() = ' ';
        }
        FoldCase(chunk);
        // The kept tail is already folded: only the joint and the chunk need it.
        const std::size_t joint = odfText_.empty() ? 0 : odfText_.size() - 1;
        odfText_.append(chunk);
        if (NormaliseSpaces) {
            FoldBlankRuns(odfText_, joint);
        }
        if (MatchText(odfText_, false)) {
            odfFound_ = true;
        } else {
            KeepTail(odfText_);
        }
    }
    if (odfFound_ && contentReader_ != nullptr) {
        contentReader_->StopRequested = true;
    }
}

}  // namespace quelvano

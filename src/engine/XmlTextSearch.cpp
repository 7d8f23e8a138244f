#include "XmlTextSearch.h"

#include <algorithm>
#include <vector>

#include "AsciiText.h"
#include "DocumentKinds.h"
#include "InstallationSettings.h"
#include "OfficeOpenXmlParts.h"

namespace quelvano {

namespace {

// What one archive may inflate in all ("odf_entry_limit").
std::uint64_t ZipBudget() {
    return static_cast<std::uint64_t>(
        std::max<std::int64_t>(InstallationSettings().Number("odf_entry_limit"), 0));
}

}  // namespace

void TXmlTextSearch::Begin(TLeggiXmlOooConSax& reader, TXmlDialect dialect) {
    reader.Dialect = dialect;
    reader.OnChunk = [this](const std::string& element, std::string& chunk) {
        Chunk(element, chunk);
    };
    reader_ = &reader;
    found_ = false;
    text_.clear();
    cut_ = false;
    softEnd_ = false;
    dialect_ = dialect;
}

TSearchOutcome TXmlTextSearch::End(bool textEnded) {
    reader_ = nullptr;
    // The end of the text separates: what touched it is decided now.
    if (textEnded && !found_ && softEnd_ && matcher_.MatchText(text_, false, !cut_, true)) {
        found_ = true;
    }
    text_.clear();
    // Found before anything wrong further on counts.
    return found_      ? TSearchOutcome::soFound
           : textEnded ? TSearchOutcome::soNotFound
                       : TSearchOutcome::soFailed;
}

TSearchOutcome TXmlTextSearch::SearchContent(std::string_view content, TXmlDialect dialect) {
    TLeggiXmlOooConSax reader;
    Begin(reader, dialect);
    bool sound = true;
    try {
        reader.Parse(content);
    } catch (...) {
        sound = false;
    }
    return End(sound);
}

TSearchOutcome TXmlTextSearch::SearchZipPart(const TZipReader& archive, const std::string& part,
                                             TXmlDialect dialect, std::uint64_t& budget,
                                             bool* partMissing) {
    TLeggiXmlOooConSax reader;
    Begin(reader, dialect);
    // Inflated piece by piece straight into the parser: what is held at any
    // time is a piece, the parser's state and one chunk of text.
    std::uint64_t total = 0;
    bool sound = false;
    try {
        reader.Begin();
        sound = archive.Stream(
            part, budget,
            [&](std::string_view piece) {
                total += piece.size();
                reader.Feed(piece, false);
                return !reader.StopRequested && !Stopped();
            },
            partMissing);
        budget -= std::min(budget, total);
        if (Stopped() && !found_) {
            End(false);
            return TSearchOutcome::soInterrupted;
        }
        if (sound && !found_ && total > 0) {
            reader.Feed({}, true);
        }
    } catch (...) {
        sound = false;
    }
    return End(sound);  // an empty part holds no text: not found
}

void TXmlTextSearch::Chunk(const std::string& elementName, std::string& chunk) {
    if (!found_) {
        if (matcher_.NormaliseSpaces && !chunk.empty() &&
            TLeggiXmlOooConSax::IsInlineBreak(elementName)) {
            chunk.back() = ' ';
        }
        matcher_.FoldCase(chunk);
        // The kept tail is already folded: only the joint and the chunk need it.
        const std::size_t joint = text_.empty() ? 0 : text_.size() - 1;
        text_.append(chunk);
        if (matcher_.NormaliseSpaces) {
            FoldBlankRuns(text_, joint);
        }
        // A link, a number or a field ends a chunk in the middle of a word.
        const char* suffix = TLeggiXmlOooConSax::FlushSuffix(elementName, dialect_);
        softEnd_ = suffix == nullptr || *suffix == '\0';
        if (matcher_.MatchText(text_, false, !cut_, !softEnd_)) {
            found_ = true;
        } else if (matcher_.KeepTail(text_)) {
            cut_ = true;
        }
    }
    if (found_ && reader_ != nullptr) {
        reader_->StopRequested = true;
    }
}

TSearchOutcome SearchOpenDocument(TTextMatcher& matcher, const std::string& fileName,
                                  const std::atomic<bool>* stop) {
    TZipReader archive;
    if (!archive.Open(fileName)) {
        return TSearchOutcome::soFailed;
    }
    bool noContent = false;
    std::uint64_t budget = ZipBudget();
    const TSearchOutcome outcome =
        TXmlTextSearch(matcher, stop)
            .SearchZipPart(archive, "content.xml", TXmlDialect::OpenDocument, budget, &noContent);
    return noContent ? TSearchOutcome::soNotFound : outcome;
}

TSearchOutcome SearchOfficeOpenXml(TTextMatcher& matcher, const std::string& fileName,
                                   const std::atomic<bool>* stop) {
    TZipReader archive;
    if (!archive.Open(fileName)) {
        return TSearchOutcome::soFailed;  // an encrypted document is no ZIP archive
    }
    const std::vector<std::string> parts =
        OfficeOpenXmlParts(LowerExtension(fileName), archive.EntryNames());
    if (parts.empty()) {
        return TSearchOutcome::soFailed;
    }
    // One budget for the whole document: many parts (or many names for the
    // same data) cannot add up to more than one part may be.
    std::uint64_t budget = ZipBudget();
    TXmlTextSearch search(matcher, stop);
    for (const std::string& part : parts) {
        const TSearchOutcome outcome =
            search.SearchZipPart(archive, part, TXmlDialect::OfficeOpenXml, budget);
        if (outcome != TSearchOutcome::soNotFound) {
            return outcome;
        }
    }
    return TSearchOutcome::soNotFound;
}

}  // namespace quelvano

#include "KetivoRicerche.h"

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AsciiText.h"
#include "DocumentKinds.h"
#include "InstallationSettings.h"
#include "KetivoLeggiXmlOooConSax.h"
#include "KetivoZip.h"
#include "OfficeOpenXmlParts.h"
#include "PathNames.h"
#include "PdfConversion.h"
#include "PdfTextCache.h"
#include "ReadableFile.h"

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

bool TRicerche::MatchText(std::string_view text, bool recode, bool startSeparates,
                          bool endSeparates) {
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
            const bool startOk =
                p == 0 ? startSeparates : IsWordSeparator(static_cast<unsigned char>(text[p - 1]));
            const bool endOk = after == text.size()
                                   ? endSeparates
                                   : IsWordSeparator(static_cast<unsigned char>(text[after]));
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

bool TRicerche::KeepTail(std::string& text) const {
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

void TRicerche::BeginXmlScan(TLeggiXmlOooConSax& reader, TXmlDialect dialect) {
    reader.Dialect = dialect;
    reader.OnChunk = [this](const std::string& element, std::string& chunk) {
        OdfChunk(element, chunk);
    };
    contentReader_ = &reader;
    odfFound_ = false;
    odfText_.clear();
    odfCut_ = false;
    odfSoftEnd_ = false;
    odfDialect_ = dialect;
}

TSearchOutcome TRicerche::EndXmlScan(bool textEnded) {
    contentReader_ = nullptr;
    // The end of the text separates: what touched it is decided now.
    if (textEnded && !odfFound_ && odfSoftEnd_ && MatchText(odfText_, false, !odfCut_, true)) {
        odfFound_ = true;
    }
    odfText_.clear();
    // Found before anything wrong further on counts.
    return odfFound_   ? TSearchOutcome::soFound
           : textEnded ? TSearchOutcome::soNotFound
                       : TSearchOutcome::soFailed;
}

namespace {

// What one archive may inflate in all ("odf_entry_limit").
std::uint64_t ZipBudget() {
    return static_cast<std::uint64_t>(
        std::max<std::int64_t>(InstallationSettings().Number("odf_entry_limit"), 0));
}

}  // namespace

TSearchOutcome TRicerche::SearchOdfContent(std::string_view content, TXmlDialect dialect) {
    TLeggiXmlOooConSax reader;
    BeginXmlScan(reader, dialect);
    bool sound = true;
    try {
        reader.Parse(content);
    } catch (...) {
        sound = false;
    }
    return EndXmlScan(sound);
}

TSearchOutcome TRicerche::SearchZipPart(const TZipReader& archive, const std::string& part,
                                        TXmlDialect dialect, std::uint64_t& budget,
                                        bool* partMissing) {
    TLeggiXmlOooConSax reader;
    BeginXmlScan(reader, dialect);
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
        if (Stopped() && !odfFound_) {
            EndXmlScan(false);
            return TSearchOutcome::soInterrupted;
        }
        if (sound && !odfFound_ && total > 0) {
            reader.Feed({}, true);
        }
    } catch (...) {
        sound = false;
    }
    return EndXmlScan(sound);  // an empty part holds no text: not found
}

TSearchOutcome TRicerche::SearchOfficeOpenXml(const std::string& fileName) {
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
    for (const std::string& part : parts) {
        const TSearchOutcome outcome =
            SearchZipPart(archive, part, TXmlDialect::OfficeOpenXml, budget);
        if (outcome != TSearchOutcome::soNotFound) {
            return outcome;
        }
    }
    return TSearchOutcome::soNotFound;
}

void TRicerche::OdfChunk(const std::string& elementName, std::string& chunk) {
    if (!odfFound_) {
        if (NormaliseSpaces && !chunk.empty() && TLeggiXmlOooConSax::IsInlineBreak(elementName)) {
            chunk.back() = ' ';
        }
        FoldCase(chunk);
        // The kept tail is already folded: only the joint and the chunk need it.
        const std::size_t joint = odfText_.empty() ? 0 : odfText_.size() - 1;
        odfText_.append(chunk);
        if (NormaliseSpaces) {
            FoldBlankRuns(odfText_, joint);
        }
        // A link, a number or a field ends a chunk in the middle of a word.
        const char* suffix = TLeggiXmlOooConSax::FlushSuffix(elementName, odfDialect_);
        odfSoftEnd_ = suffix == nullptr || *suffix == '\0';
        if (MatchText(odfText_, false, !odfCut_, !odfSoftEnd_)) {
            odfFound_ = true;
        } else if (KeepTail(odfText_)) {
            odfCut_ = true;
        }
    }
    if (odfFound_ && contentReader_ != nullptr) {
        contentReader_->StopRequested = true;
    }
}

namespace {

// What the user reads about a document that cannot be searched.
constexpr const char* kOpenError = "Errore nell'apertura del file: ";
constexpr const char* kExtractError = "Errore nell'estrazione dei dati da: ";
constexpr const char* kUnsupported = "File con estensione non gestita per le ricerche: ";

}  // namespace

void TRicerche::RicercaPerEstensione(const std::string& fileName) {
    Outcome = TSearchOutcome::soNotFound;
    Title.clear();
    FileName = fileName;
    Extension = LowerExtension(fileName);
    std::string failureReason;
    ClearFoundFlags();

    const TDocumentKind* kind = DocumentKindOf(fileName);
    if (kind == nullptr) {
        Outcome = TSearchOutcome::soUnsupported;
    } else if (kind->Reader == TDocumentReader::drPlainText) {
        Outcome = SearchTextFile(fileName);
    } else if (kind->Reader == TDocumentReader::drConverter) {
        Outcome = SearchPdf(fileName, failureReason);
    } else if (kind->Dialect == TXmlDialect::OfficeOpenXml) {
        Outcome = SearchOfficeOpenXml(fileName);
    } else {
        TZipReader archive;
        // A sound archive without content.xml (a template of styles only) is
        // a document without text, not one that cannot be read.
        bool noContent = false;
        std::uint64_t budget = ZipBudget();
        Outcome = archive.Open(fileName)
                      ? SearchZipPart(archive, "content.xml", TXmlDialect::OpenDocument, budget,
                                      &noContent)
                      : TSearchOutcome::soFailed;
        if (noContent) {
            Outcome = TSearchOutcome::soNotFound;
        }
    }

    const std::string quoted = "\"" + fileName + "\"";
    switch (Outcome) {
        case TSearchOutcome::soFound:
        case TSearchOutcome::soNotFound:
        case TSearchOutcome::soInterrupted:
            ErrorMessage.clear();
            break;
        case TSearchOutcome::soFailed:
            ErrorMessage =
                (kind->Reader == TDocumentReader::drZipXml ? kExtractError : kOpenError) + quoted;
            // Why, when the converter said so: a protected document is not a
            // missing one.
            if (!failureReason.empty()) {
                ErrorMessage += "  (" + failureReason + ")";
            }
            break;
        case TSearchOutcome::soUnsupported:
            ErrorMessage = kUnsupported + quoted;
            break;
    }
}

TSearchOutcome TRicerche::SearchPdf(const std::string& fileName, std::string& failureReason) {
    TPdfTextCache* cache = CurrentPdfTextCache();
    const std::string converter = FindPdfToText();
    const std::optional<TPdfCacheKey> key =
        cache != nullptr ? PdfCacheKeyFor(fileName, converter) : std::nullopt;
    if (key) {
        if (std::optional<TCachedConversion> stored = cache->Find(*key)) {
            failureReason = stored->Reason;
            return stored->Converted ? SearchTextBytes(stored->Text) : TSearchOutcome::soFailed;
        }
    }
    TPdfConverterRun conversion(StopFlag);
    if (!conversion.Start(fileName, converter)) {
        failureReason = conversion.Finish().Reason;
        return TSearchOutcome::soFailed;
    }
    // The text is searched as it comes. For the cache it is also kept whole,
    // unless it is more than an entry should take.
    std::string kept;
    bool keeping = key.has_value();
    const std::uint64_t keepLimit =
        cache != nullptr ? std::min<std::uint64_t>(cache->Limit() / 4, kLongestCachedText) : 0;
    const auto read = [&](char* into, std::size_t size) {
        const ssize_t n = conversion.Read(into, size);
        if (n > 0 && keeping) {
            if (kept.size() + static_cast<std::size_t>(n) > keepLimit) {
                keeping = false;
                std::string().swap(kept);
            } else {
                kept.append(into, static_cast<std::size_t>(n));
            }
        }
        return n;
    };
    const TSearchOutcome outcome = SearchTextStream(read, 0);
    if (outcome == TSearchOutcome::soFound && keeping) {
        // Found early: the rest is read too, so that the whole text is kept.
        std::string rest(std::size_t{1} << 16, '\0');
        while (read(rest.data(), rest.size()) > 0) {
        }
    }
    const TPdfConversion end = conversion.Finish();
    failureReason = end.Reason;
    // Kept only when the converter had its say on the document as it is still.
    if (key && end.Definitive() && (keeping || !end.Converted()) &&
        PdfCacheKeyFor(fileName, converter) == key) {
        cache->Store(*key, end.Converted() ? TCachedConversion{true, {}, std::move(kept)}
                                           : TCachedConversion{false, end.Reason, {}});
    }
    if (outcome == TSearchOutcome::soFound) {
        failureReason.clear();
        return outcome;  // whatever the converter did after the text was seen
    }
    if (end.End == TConversionEnd::ceInterrupted) {
        return TSearchOutcome::soInterrupted;
    }
    return end.Converted() ? outcome : TSearchOutcome::soFailed;
}

TSearchOutcome TRicerche::SearchTextFile(const std::string& fileName) {
    const TReadableFile file(fileName);
    if (!file.Regular()) {
        return TSearchOutcome::soFailed;
    }
    // The size at opening saves the read that would only report the end.
    return SearchTextStream(
        [fd = file.Fd()](char* into, std::size_t size) { return ::read(fd, into, size); },
        static_cast<std::uint64_t>(file.Status().st_size));
}

TSearchOutcome TRicerche::SearchTextBytes(std::string_view text) {
    std::size_t done = 0;
    return SearchTextStream(
        [&](char* into, std::size_t size) {
            const std::size_t count = std::min(size, text.size() - done);
            std::memcpy(into, text.data() + done, count);
            done += count;
            return static_cast<ssize_t>(count);
        },
        text.size());
}

TSearchOutcome TRicerche::SearchTextStream(const std::function<ssize_t(char*, std::size_t)>& read,
                                           std::uint64_t expected) {
    // A line longer than this is tested in pieces, so that a file without line
    // ends is never held in memory whole.
    constexpr std::size_t kLongestPiece = std::size_t{1} << 20;
    std::string text;
    std::string line;
    bool afterCarriageReturn = false;
    bool cut = false;      // something was cut from the start of text
    bool pending = false;  // the last piece of a long line is not decided yet
    const auto test = [&](bool lineEnded) {
        FoldCase(line);
        const std::size_t joint = text.empty() ? 0 : text.size() - 1;
        // A character cut by the end of a piece waits for the rest of it.
        const std::size_t partial = lineEnded ? 0 : IncompleteUtf8Tail(line);
        AppendRecodedUtf8(std::string_view(line).substr(0, line.size() - partial), text);
        line.erase(0, line.size() - partial);
        if (NormaliseSpaces) {
            // As in OpenDocument text: tabulations are blanks, runs of blanks
            // one blank, and a line end a blank too, so that a phrase the page
            // layout wrapped is found (words still never join across it).
            if (lineEnded) {
                text.push_back(' ');
            }
            FoldBlanksAndTabs(text, joint);
        } else if (lineEnded) {
            text.push_back('\n');
        }
        pending = !lineEnded;
        if (MatchText(text, true, !cut, lineEnded)) {
            return true;
        }
        cut = KeepTail(text) || cut;
        return false;
    };

    std::string buffer(std::size_t{1} << 16, '\0');
    std::uint64_t total = 0;
    while (expected == 0 || total < expected) {
        const ssize_t n = Stopped() ? -1 : read(buffer.data(), buffer.size());
        if (n < 0) {
            if (Stopped()) {
                return TSearchOutcome::soInterrupted;
            }
            if (errno == EINTR) {
                continue;
            }
            return TSearchOutcome::soFailed;
        }
        if (n == 0) {
            break;
        }
        total += static_cast<std::uint64_t>(n);
        const char* data = buffer.data();
        std::size_t start = 0;
        const auto size = static_cast<std::size_t>(n);
        if (afterCarriageReturn && data[0] == '\n') {
            start = 1;  // the LF of a CRLF split between two reads
        }
        afterCarriageReturn = false;
        for (std::size_t i = start; i < size; ++i) {
            const char c = data[i];
            if (c != '\n' && c != '\r') {
                continue;
            }
            line.append(data + start, i - start);
            if (test(true)) {
                return TSearchOutcome::soFound;
            }
            if (c == '\r') {
                if (i + 1 < size) {
                    i += data[i + 1] == '\n' ? 1 : 0;
                } else {
                    afterCarriageReturn = true;
                }
            }
            start = i + 1;
        }
        line.append(data + start, size - start);
        if (line.size() >= kLongestPiece && test(false)) {
            return TSearchOutcome::soFound;
        }
    }
    // The end of the file ends the last line, also one whose pieces were all tested.
    if ((!line.empty() || pending) && test(true)) {
        return TSearchOutcome::soFound;
    }
    return TSearchOutcome::soNotFound;
}

}  // namespace quelvano

#include "PdfSearch.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <memory>
#include <optional>

#include "PdfExtractor.h"
#include "PdfTextCache.h"

namespace quelvano {

namespace {

// One way of making the text: the extractor (resident, stops at the page that
// matches) or the converter (a process per document, read to its end so that
// the cache gets the whole text).
struct TTextMaker {
    std::string Program;  // its file, part of the cache's key
    bool Extractor = false;
    TConverterCommand Command;  // of a converter
};

// The outcome through one maker; tryOther is set when it cannot say (no
// extractor can be started). A document the extractor reads is never handed
// to the converter, which would read its bytes unconfined.
TSearchOutcome SearchThrough(TTextMatcher& matcher, const std::string& fileName,
                             const TTextMaker& maker, const std::atomic<bool>* stop,
                             std::string& failureReason, TTextPlace* place, bool& tryOther) {
    tryOther = false;
    TPdfTextCache* cache = CurrentPdfTextCache();
    const std::optional<TPdfCacheKey> key =
        cache != nullptr ? PdfCacheKeyFor(fileName, maker.Program) : std::nullopt;
    if (key) {
        if (std::optional<TCachedConversion> stored = cache->Find(*key)) {
            failureReason = stored->Reason;
            return stored->Converted ? SearchLines(matcher, MemorySource(stored->Text),
                                                   stored->Text.size(), stop, place, true, {},
                                                   maker.Command.LinesApart)
                                     : TSearchOutcome::soFailed;
        }
    }
    std::unique_ptr<TPdfTextRun> run;
    const TPdfExtractorRun* extraction = nullptr;  // run, when the extractor makes the text
    if (maker.Extractor) {
        auto extractorRun = std::make_unique<TPdfExtractorRun>(stop);
        switch (extractorRun->Start(fileName, maker.Program)) {
            case TPdfExtractorRun::TStart::Started:
                extraction = extractorRun.get();
                run = std::move(extractorRun);
                break;
            case TPdfExtractorRun::TStart::NoExtractor:
                tryOther = true;
                return TSearchOutcome::soFailed;
            case TPdfExtractorRun::TStart::DocumentFailed: {
                const TPdfConversion end = extractorRun->Finish();
                failureReason = end.Reason;
                return end.End == TConversionEnd::ceInterrupted ? TSearchOutcome::soInterrupted
                                                                : TSearchOutcome::soFailed;
            }
        }
    } else {
        auto conversion = std::make_unique<TConverterRun>(stop);
        if (!conversion->Start(fileName, maker.Command)) {
            failureReason = conversion->Finish().Reason;
            return TSearchOutcome::soFailed;
        }
        run = std::move(conversion);
    }
    // The text is searched as it comes. For the cache it is also kept whole,
    // unless it is more than an entry should take.
    std::string kept;
    bool keeping = key.has_value();
    bool readToEnd = false;
    const std::uint64_t keepLimit =
        cache != nullptr ? std::min<std::uint64_t>(cache->Limit() / 4, kLongestCachedText) : 0;
    const auto read = [&](char* into, std::size_t size) {
        const ssize_t n = run->Read(into, size);
        readToEnd = readToEnd || n == 0;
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
    const TSearchOutcome outcome =
        SearchLines(matcher, read, 0, stop, place, true, {}, maker.Command.LinesApart);
    if (outcome == TSearchOutcome::soFound && keeping && extraction == nullptr) {
        // Found early: the rest is read too, so that the whole text is kept.
        std::string rest(std::size_t{1} << 16, '\0');
        while (read(rest.data(), rest.size()) > 0) {
        }
    }
    // The extractor drops the pages after the one that matched.
    const TPdfConversion end = run->Finish();
    failureReason = end.Reason;
    // Kept only when the converter had its say on the document as it is still.
    if (key && KeepsConversion(end, keeping && readToEnd) &&
        PdfCacheKeyFor(fileName, maker.Program) == key) {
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

}  // namespace

bool KeepsConversion(const TPdfConversion& end, bool wholeText) {
    switch (end.End) {
        case TConversionEnd::ceConverted:
            return wholeText;
        case TConversionEnd::ceDocumentError:
            return true;
        case TConversionEnd::ceFailed:
        case TConversionEnd::ceTimedOut:
        case TConversionEnd::ceOutOfMemory:
        case TConversionEnd::ceInterrupted:
        case TConversionEnd::ceStopped:
            break;
    }
    return false;
}

std::string FindPdfTextMaker() {
    std::string extractor = PdfExtractorWanted() ? FindPdfExtractor() : std::string();
    return extractor.empty() ? FindPdfToText() : extractor;
}

TSearchOutcome SearchPdf(TTextMatcher& matcher, const std::string& fileName,
                         const std::atomic<bool>* stop, std::string& failureReason,
                         TTextPlace* place) {
    bool tryOther = false;
    if (PdfExtractorWanted()) {
        // Not looked for first: the cache's key looks at its file anyway, and
        // one that is missing cannot be started (the converter then reads).
        const TSearchOutcome outcome = SearchThrough(matcher, fileName, {PdfExtractorPath(), true, {}},
                                                     stop, failureReason, place, tryOther);
        if (!tryOther) {
            return outcome;
        }
        matcher.ClearFoundFlags();
        failureReason.clear();
    }
    const std::string converter = FindPdfToText();
    return SearchThrough(matcher, fileName, {converter, false, PdfToTextCommand(converter)}, stop,
                         failureReason, place, tryOther);
}

TSearchOutcome SearchConvertedText(TTextMatcher& matcher, const std::string& fileName,
                                   const TConverterCommand& command, const std::atomic<bool>* stop,
                                   std::string& failureReason, TTextPlace* place) {
    bool tryOther = false;
    return SearchThrough(matcher, fileName, {command.Program, false, command}, stop, failureReason,
                         place, tryOther);
}

std::string PdfReasonInItalian(const std::string& reason, const std::string& fileName) {
    // The categories poppler puts before its messages.
    static constexpr std::array<std::string_view, 8> kPoppler = {
        "Syntax Warning", "Syntax Error", "Config Error", "Command Line Error",
        "I/O Error",      "Permission Error", "Internal Error", "Error"};
    if (std::none_of(kPoppler.begin(), kPoppler.end(), [&](std::string_view category) {
            return reason.rfind(category, 0) == 0;
        })) {
        return reason;
    }
    if (reason.find("Incorrect password") != std::string::npos) {
        return "protetto da password";
    }
    if (reason.find("Wrong page range") != std::string::npos) {
        return "PDF senza pagine";
    }
    std::array<char, 1024> head{};
    ssize_t got = -1;
    if (const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) {
        got = ::read(fd, head.data(), head.size());
        ::close(fd);
    }
    if (got == 0) {
        return "file vuoto";
    }
    if (got > 0 && std::string_view(head.data(), static_cast<std::size_t>(got)).find("%PDF-") ==
                       std::string_view::npos) {
        return "non è un file PDF";
    }
    return "PDF danneggiato";
}

}  // namespace quelvano

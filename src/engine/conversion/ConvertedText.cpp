#include "ConvertedText.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <memory>
#include <optional>

#include "PdfExtractor.h"
#include "TextCache.h"
#include "ReadableFile.h"

namespace quelvano {

namespace {

// The document's key as it is now, by its open file.
std::optional<TTextCacheKey> KeyNow(const TReadableFile& document, const std::string& path,
                                   const std::string& program) {
    struct stat status;
    if (::fstat(document.Fd(), &status) != 0) {
        return std::nullopt;
    }
    return TextCacheKeyFor(path, status, program);
}

}  // namespace

TSearchOutcome SearchMadeText(TTextMatcher& matcher, const TReadableFile& document,
                              const std::string& path, const TTextMaker& maker,
                              const std::atomic<bool>* stop, std::string& failureReason,
                              TTextPlace* place, bool& noExtractor) {
    noExtractor = false;
    TTextCache* cache = CurrentTextCache();
    const std::optional<TTextCacheKey> key =
        cache != nullptr ? TextCacheKeyFor(path, document.Status(), maker.Program) : std::nullopt;
    if (key) {
        if (std::optional<TCachedText> stored = cache->Find(*key)) {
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
        switch (extractorRun->Start(document, maker.Program)) {
            case TPdfExtractorRun::TStart::Started:
                extraction = extractorRun.get();
                run = std::move(extractorRun);
                break;
            case TPdfExtractorRun::TStart::NoExtractor:
                noExtractor = true;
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
        if (!conversion->Start(document, path, maker.Command)) {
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
        KeyNow(document, path, maker.Program) == key) {
        cache->Store(*key, end.Converted() ? TCachedText{true, {}, std::move(kept)}
                                           : TCachedText{false, end.Reason, {}});
    }
    if (outcome == TSearchOutcome::soFound) {
        failureReason.clear();
        return outcome;  // whatever the converter did after the text was seen
    }
    // A conversion that the run's interrupt cut short, whatever the converter
    // said as it was ended, is not the document's failure.
    if (end.End == TConversionEnd::ceInterrupted || outcome == TSearchOutcome::soInterrupted ||
        (!end.Converted() && stop != nullptr && stop->load())) {
        return TSearchOutcome::soInterrupted;
    }
    return end.Converted() ? outcome : TSearchOutcome::soFailed;
}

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

TSearchOutcome SearchConvertedText(TTextMatcher& matcher, const TReadableFile& document,
                                   const std::string& path, const TConverterCommand& command,
                                   const std::atomic<bool>* stop, std::string& failureReason,
                                   TTextPlace* place) {
    bool noExtractor = false;
    return SearchMadeText(matcher, document, path, {command.Program, false, command}, stop,
                          failureReason, place, noExtractor);
}

}  // namespace quelvano

#include "PdfSearch.h"

#include <algorithm>
#include <optional>

#include "LineSearch.h"
#include "PdfTextCache.h"

namespace quelvano {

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
            break;
    }
    return false;
}

TSearchOutcome SearchPdf(TTextMatcher& matcher, const std::string& fileName,
                         const std::atomic<bool>* stop, std::string& failureReason) {
    TPdfTextCache* cache = CurrentPdfTextCache();
    const std::string converter = FindPdfToText();
    const std::optional<TPdfCacheKey> key =
        cache != nullptr ? PdfCacheKeyFor(fileName, converter) : std::nullopt;
    if (key) {
        if (std::optional<TCachedConversion> stored = cache->Find(*key)) {
            failureReason = stored->Reason;
            return stored->Converted ? SearchTextBytes(matcher, stored->Text, stop)
                                     : TSearchOutcome::soFailed;
        }
    }
    TPdfConverterRun conversion(stop);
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
    const TSearchOutcome outcome = SearchLines(matcher, read, 0, stop);
    if (outcome == TSearchOutcome::soFound && keeping) {
        // Found early: the rest is read too, so that the whole text is kept.
        std::string rest(std::size_t{1} << 16, '\0');
        while (read(rest.data(), rest.size()) > 0) {
        }
    }
    const TPdfConversion end = conversion.Finish();
    failureReason = end.Reason;
    // Kept only when the converter had its say on the document as it is still.
    if (key && KeepsConversion(end, keeping) && PdfCacheKeyFor(fileName, converter) == key) {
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

}  // namespace quelvano

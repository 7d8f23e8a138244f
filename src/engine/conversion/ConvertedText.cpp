#include "ConvertedText.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <array>
#include <string_view>
#include <memory>
#include <optional>

#include "PdfExtractor.h"
#include "PdfExtractorProtocol.h"
#include "ReadableFile.h"
#include "ScanReading.h"
#include "TextCache.h"

namespace quelvano {

namespace {

// The document's key as it is now, by its open file.
std::optional<TTextCacheKey> KeyNow(const TReadableFile& document, const std::string& path,
                                   const std::string& program) {
    struct stat status;
    if (::fstat(document.OnDisk().Fd(), &status) != 0) {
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
    const bool readsScans = maker.Extractor && (maker.Reading & kReadScans) != 0;
    const bool picture = maker.Extractor && (maker.Reading & kReadImage) != 0;
    // The text as the maker makes it, and the text with the words of its
    // scans, under a key of its own.
    const std::optional<TTextCacheKey> plainKey =
        cache != nullptr ? TextCacheKeyFor(path, document.OnDisk().Status(), maker.Program) : std::nullopt;
    std::optional<TTextCacheKey> scansKey;
    if (plainKey && readsScans) {
        scansKey = plainKey;
        scansKey->Maker += '\n' + ScanReadingNow().Marker;
    }
    // A whole text whose folded form cannot hold what is looked for is not
    // even unpacked.
    const auto mayHold = [&matcher](std::string_view folded) { return matcher.MayOccurIn(folded); };
    TCachedText stored;
    bool hasStored = false;
    bool storedWithScans = false;
    if (scansKey) {
        if (std::optional<TCachedText> found = cache->Find(*scansKey, mayHold)) {
            stored = std::move(*found);
            hasStored = storedWithScans = true;
        }
    }
    if (!hasStored && plainKey && !picture) {
        if (std::optional<TCachedText> found = cache->Find(*plainKey, mayHold)) {
            // A text without the words of its scans serves a search that
            // reads them only when it has none.
            if (!readsScans || !found->Converted || found->PagesWithoutText == 0) {
                stored = std::move(*found);
                hasStored = true;
            }
        }
    }
    if (hasStored && stored.Beginning() && !(stored.Converted && maker.Extractor)) {
        hasStored = false;  // only the extractor goes on from a page
    }
    // Not found in a text with pages that are pictures unread: the text may
    // be in them.
    const auto notFound = [&](std::uint64_t pagesWithoutText) {
        if (pagesWithoutText == 0) {
            return TSearchOutcome::soNotFound;
        }
        failureReason = ScannedPdfReason(readsScans);
        return TSearchOutcome::soFailed;
    };
    if (hasStored && !stored.Beginning()) {
        failureReason = stored.Reason;
        if (!stored.Converted) {
            return TSearchOutcome::soFailed;
        }
        if (stored.RuledOut) {
            return notFound(stored.PagesWithoutText);  // not there, however it is looked for
        }
        const TSearchOutcome outcome =
            SearchLines(matcher, MemorySource(stored.Text), stored.Text.size(), stop, place, true,
                        {}, maker.Command.LinesApart);
        return outcome == TSearchOutcome::soNotFound ? notFound(stored.PagesWithoutText) : outcome;
    }
    // The text kept for the cache: the pages read by an earlier search first
    // (searched before anything is made), then what is made now, unless it
    // grows to more than an entry should take.
    std::string kept = hasStored ? std::move(stored.Text) : std::string();
    const std::size_t storedSize = kept.size();
    const std::uint64_t storedPages = hasStored ? stored.Pages : 0;
    const std::uint64_t storedWithoutText = hasStored ? stored.PagesWithoutText : 0;
    std::size_t givenOfStored = 0;
    bool keeping = plainKey.has_value();
    bool readToEnd = false;
    const std::uint64_t keepLimit = LongestKeptText();

    std::unique_ptr<TPdfTextRun> run;
    TPdfExtractorRun* extraction = nullptr;  // run, when the extractor makes the text
    // Starts making the text (from the page after those kept); false, with
    // the outcome in startOutcome, when it cannot.
    TSearchOutcome startOutcome = TSearchOutcome::soFailed;
    const auto startRun = [&] {
        // A document inside another whose bytes could not be had is never
        // handed to a maker.
        if (document.Fd() < 0) {
            failureReason = std::strerror(document.Error());
            return false;
        }
        if (maker.Extractor) {
            auto extractorRun = std::make_unique<TPdfExtractorRun>(stop);
            switch (extractorRun->Start(document, maker.Program,
                                        static_cast<std::uint32_t>(storedPages + 1),
                                        maker.Reading)) {
                case TPdfExtractorRun::TStart::Started:
                    extraction = extractorRun.get();
                    run = std::move(extractorRun);
                    return true;
                case TPdfExtractorRun::TStart::NoExtractor:
                    noExtractor = true;
                    return false;
                case TPdfExtractorRun::TStart::DocumentFailed: {
                    const TPdfConversion end = extractorRun->Finish();
                    failureReason = end.Reason;
                    if (end.End == TConversionEnd::ceInterrupted) {
                        startOutcome = TSearchOutcome::soInterrupted;
                    }
                    return false;
                }
            }
            return false;
        }
        auto conversion = std::make_unique<TConverterRun>(stop);
        if (!conversion->Start(document, path, maker.Command)) {
            failureReason = conversion->Finish().Reason;
            return false;
        }
        run = std::move(conversion);
        return true;
    };
    // Pages kept from an earlier search may hold the text: nothing is made
    // until they are read.
    if (!hasStored && !startRun()) {
        return startOutcome;
    }
    const auto keep = [&](const char* bytes, ssize_t n) {
        if (n > 0 && keeping) {
            if (kept.size() + static_cast<std::size_t>(n) > keepLimit) {
                keeping = false;
                std::string().swap(kept);
            } else {
                kept.append(bytes, static_cast<std::size_t>(n));
            }
        }
    };
    const auto read = [&](char* into, std::size_t size) -> ssize_t {
        if (givenOfStored < storedSize) {
            const std::size_t n = std::min(size, storedSize - givenOfStored);
            std::memcpy(into, kept.data() + givenOfStored, n);
            givenOfStored += n;
            return static_cast<ssize_t>(n);
        }
        if (!run && !startRun()) {
            errno = ECANCELED;
            return -1;
        }
        const ssize_t n = run->Read(into, size);
        readToEnd = readToEnd || n == 0;
        keep(into, n);
        return n;
    };
    const TSearchOutcome outcome =
        SearchLines(matcher, read, 0, stop, place, true, {}, maker.Command.LinesApart);
    if (!run) {
        // Found in the pages kept, or the making could not start.
        if (outcome == TSearchOutcome::soFound || outcome == TSearchOutcome::soInterrupted) {
            failureReason.clear();
            return outcome;
        }
        if (startOutcome == TSearchOutcome::soFailed && failureReason.empty() &&
            storedWithoutText > 0) {
            return notFound(storedWithoutText);
        }
        return startOutcome;
    }
    if (outcome == TSearchOutcome::soFound && keeping) {
        std::string rest(std::size_t{1} << 16, '\0');
        if (extraction == nullptr) {
            // Found early: the rest is read too, so that the whole text is kept.
            while (read(rest.data(), rest.size()) > 0) {
            }
        } else {
            // The page that holds the text is read to its end (it is made
            // already), to be kept with those before it.
            for (ssize_t n; (n = extraction->ReadPage(rest.data(), rest.size())) > 0;) {
                keep(rest.data(), n);
            }
        }
    }
    const std::uint64_t pagesRead = extraction != nullptr ? extraction->PagesEnded() : 0;
    const std::uint64_t pagesWithoutText =
        storedWithoutText + (extraction != nullptr ? extraction->PagesWithoutText() : 0);
    // Kept with the words of scans when some were read (or could not be):
    // else as any search would have made it.
    const bool withScans =
        storedWithScans || picture ||
        (extraction != nullptr && readsScans &&
         (extraction->PagesRecognised() > 0 || extraction->PagesWithoutText() > 0));
    const std::optional<TTextCacheKey>& key = withScans ? scansKey : plainKey;
    const std::size_t bytesAtPageEnd =
        storedSize + (extraction != nullptr ? extraction->BytesAtLastPageEnd() : 0);
    // The extractor drops the pages after the one that matched (when it had
    // made them: found on the last page, the text read is the whole text).
    const TPdfConversion end = run->Finish();
    readToEnd = readToEnd || (extraction != nullptr && extraction->NothingDropped());
    failureReason = end.Reason;
    // Kept only when the maker had its say on the document as it is still:
    // its whole text or its verdict, or the whole pages read up to the text.
    if (key && KeyNow(document, path, maker.Program) == plainKey) {
        if (KeepsConversion(end, keeping && readToEnd)) {
            if (end.Converted()) {
                std::string folded = MostFoldedText(kept);
                TCachedText whole{true, {}, std::move(kept), 0, std::move(folded)};
                whole.PagesWithoutText = pagesWithoutText;
                cache->Store(*key, whole);
            } else {
                cache->Store(*key, TCachedText{false, end.Reason, {}});
            }
        } else if ((end.End == TConversionEnd::ceStopped || end.Converted()) &&
                   outcome == TSearchOutcome::soFound && keeping && pagesRead > 0 &&
                   bytesAtPageEnd <= kept.size()) {
            kept.resize(bytesAtPageEnd);
            TCachedText beginning{true, {}, std::move(kept), storedPages + pagesRead};
            // The pages without text among those kept: the last page read,
            // which is not kept, found the text and is no scan unread.
            beginning.PagesWithoutText = pagesWithoutText;
            cache->Store(*key, beginning);
        }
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
    if (!end.Converted()) {
        return TSearchOutcome::soFailed;
    }
    return outcome == TSearchOutcome::soNotFound ? notFound(pagesWithoutText) : outcome;
}

std::uint64_t LongestKeptText() {
    const TTextCache* cache = CurrentTextCache();
    return cache != nullptr ? std::min<std::uint64_t>(cache->Limit() / 4, kLongestCachedText) : 0;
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

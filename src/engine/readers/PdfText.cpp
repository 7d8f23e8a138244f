/*
 * Searches PDF documents and pictures through a separate program that makes their text, and gives
 * the page of the match as its place. ReadPdf tries the extractor first and turns to pdftotext
 * when that cannot be started, while ReadImage has the extractor alone. Both hand the work to
 * SearchMadeText. The remaining functions tell which program is there and put the failures of
 * ReadPdf into Italian.
 */
#include "PdfText.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "ConvertedText.h"
#include "PdfExtractor.h"
#include "PdfExtractorProtocol.h"
#include "ScanReading.h"

namespace quelvano {

TReadResult ReadPdf(const TReadRequest& request) {
    TReadResult result;
    TTextPlace place;
    TTextPlace* wanted = request.WantsPlace ? &place : nullptr;
    // Starts true so that the converter below also runs when the extractor is not wanted and the
    // first block is passed over.
    bool noExtractor = true;
    if (PdfExtractorWanted()) {
        // Not looked for first: the cache's key looks at its file anyway, and
        // one that is missing cannot be started (the converter then reads).
        // Scans are read when this machine can (else they are said unread,
        // with what it lacks).
        const bool scans = request.ReadScans && ScanReadingNow().Missing.empty();
        result.Outcome = SearchMadeText(
            request.Matcher, request.File, request.Path,
            {PdfExtractorPath(), true, {}, static_cast<unsigned char>(scans ? kReadScans : 0)},
            request.Stop, result.Reason, wanted, noExtractor);
        // The converter searches the same document again with the same matcher, so the flags and
        // the reason of the first attempt are cleared before it.
        if (noExtractor) {
            request.Matcher.ClearFoundFlags();
            result.Reason.clear();
        }
    }
    if (noExtractor) {
        const std::string converter = FindPdfToText();
        result.Outcome = SearchMadeText(request.Matcher, request.File, request.Path,
                                        {converter, false, PdfToTextCommand(converter)},
                                        request.Stop, result.Reason, wanted, noExtractor);
    }
    // Only a failure is translated, whichever program it came from; PdfReasonInItalian keeps
    // reasons that are not in poppler's form.
    if (result.Outcome == TSearchOutcome::soFailed) {
        result.Reason = PdfReasonInItalian(result.Reason, request.File);
    }
    result.Found = {{TPlaceKind::Page, place.Page, {}}, std::move(place.Snippet)};
    return result;
}

// There is no second program to fall back on here. A search that does not read scans, or a machine
// that lacks something for it, is answered with a reason before any program is started.
TReadResult ReadImage(const TReadRequest& request) {
    if (!request.ReadScans) {
        return FailedRead(UnreadPictureReason());
    }
    if (const std::string& missing = ScanReadingNow().Missing; !missing.empty()) {
        return FailedRead(missing);
    }
    TReadResult result;
    TTextPlace place;
    bool noExtractor = false;
    // Both flags are passed: recognition is asked for, and the file is a picture rather than a PDF
    // document.
    result.Outcome = SearchMadeText(
        request.Matcher, request.File, request.Path,
        {PdfExtractorPath(), true, {}, static_cast<unsigned char>(kReadScans | kReadImage)},
        request.Stop, result.Reason, request.WantsPlace ? &place : nullptr, noExtractor);
    if (noExtractor) {
        return FailedRead("impossibile avviare " + PdfExtractorPath());
    }
    result.Found = {{TPlaceKind::Page, place.Page, {}}, std::move(place.Snippet)};
    return result;
}

// Keeps the same preference as ReadPdf, but by looking for the programs rather than by starting
// one.
std::string FindPdfTextMaker() {
    std::string extractor = PdfExtractorWanted() ? FindPdfExtractor() : std::string();
    return extractor.empty() ? FindPdfToText() : extractor;
}

bool PdfTextMakerPresent(const TDocumentKind&) {
    return !FindPdfTextMaker().empty();
}

// Does not ask PdfExtractorWanted, as ReadImage uses the extractor whatever that says.
bool PdfExtractorPresent(const TDocumentKind&) {
    return !FindPdfExtractor().empty();
}

std::string PdfReasonInItalian(const std::string& reason, const TReadableFile& document) {
    // The categories poppler puts before its messages.
    static constexpr std::array<std::string_view, 8> kPoppler = {
        "Syntax Warning", "Syntax Error", "Config Error", "Command Line Error",
        "I/O Error",      "Permission Error", "Internal Error", "Error"};
    // The category must open the message: "Syntax Error: ..." is translated, while a reason with
    // those words further on is returned unchanged.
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
    // The message does not tell the remaining cases apart, so the start of the document itself
    // decides. The mark may stand anywhere in these 1,024 bytes, not only at the first.
    std::array<char, 1024> head{};
    const ssize_t got = document.ReadAt(head.data(), head.size(), 0);
    if (got == 0) {
        return "file vuoto";
    }
    // A failed read gives a negative count, which must not become a length; it falls through to
    // the last answer, as does a document that has the mark.
    if (got > 0 && std::string_view(head.data(), static_cast<std::size_t>(got)).find("%PDF-") ==
                       std::string_view::npos) {
        return "non è un file PDF";
    }
    return "PDF danneggiato";
}

}  // namespace quelvano

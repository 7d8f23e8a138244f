// The PDF reader: a document's text from the cache, or as it comes from the
// resident extractor (or the outside converter when so set, or when there is
// no extractor), searched line by line; and the cache's policy, decided here
// alone: which conversions are kept for the next search and which are tried
// again.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "LineSearch.h"
#include "PdfConversion.h"
#include "SearchOutcome.h"
#include "TextMatcher.h"

namespace quelvano {

// The longest text kept for one document (a quarter of the cache's limit when
// that is less): the text of a hostile document can be made to grow without end.
inline constexpr std::uint64_t kLongestCachedText = std::uint64_t{64} << 20;

// Whether a conversion is kept: only an end that is the document's own (its
// whole text, or the converter saying it cannot be read), never the moment's
// (no converter, a signal, a full disk, the deadline, the memory limit, an
// interrupt, a text cut short because the rest was not wanted), which the
// next search tries again. wholeText: the whole text was held for the cache
// (it was not too long).
bool KeepsConversion(const TPdfConversion& end, bool wholeText);

// What reads PDF documents now: the extractor when it is wanted and there,
// else pdftotext; empty when neither is (PDF documents are then not offered).
std::string FindPdfTextMaker();

// Searches the document's text; failureReason is why it could not be read
// (the converter's last message) when it could not; place, when given, is
// where the text was found (its page).
TSearchOutcome SearchPdf(TTextMatcher& matcher, const std::string& fileName,
                         const std::atomic<bool>* stop, std::string& failureReason,
                         TTextPlace* place = nullptr);

// Why a PDF document could not be read, in Italian: poppler's English words
// ("Command Line Error: Incorrect password", "Syntax Error: Couldn't read xref
// table") become "protetto da password", "PDF senza pagine", "file vuoto",
// "non è un file PDF" (no "%PDF-" in its first 1,024 bytes) or "PDF
// danneggiato"; any other reason (the program's own, the system's) is kept.
std::string PdfReasonInItalian(const std::string& reason, const std::string& fileName);

// Any document through an outside converter, with the same cache, deadline,
// memory bound and policy as the PDF converter's: its text from the cache, or
// as the converter writes it (all of it read, so that the cache keeps it).
TSearchOutcome SearchConvertedText(TTextMatcher& matcher, const std::string& fileName,
                                   const TConverterCommand& command, const std::atomic<bool>* stop,
                                   std::string& failureReason, TTextPlace* place = nullptr);

}  // namespace quelvano

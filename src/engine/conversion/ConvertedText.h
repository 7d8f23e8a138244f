// Text that another program makes of a document (the resident PDF extractor,
// or an outside converter: pdftotext, catdoc, xls2csv), searched line by
// line as it comes, or read back from the text cache; and the cache's policy,
// decided here alone: which conversions are kept for the next search and
// which are tried again.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "LineSearch.h"
#include "PdfConversion.h"
#include "SearchOutcome.h"
#include "TextMatcher.h"

namespace quelvano {

class TReadableFile;

// The longest text kept for one document (a quarter of the cache's limit when
// that is less): the text of a hostile document can be made to grow without end.
inline constexpr std::uint64_t kLongestCachedText = std::uint64_t{64} << 20;
// What one entry may keep with the process's cache (0 without one).
std::uint64_t LongestKeptText();

// Whether a conversion is kept: only an end that is the document's own (its
// whole text, or the converter saying it cannot be read), never the moment's
// (no converter, a signal, a full disk, the deadline, the memory limit, an
// interrupt, a text cut short because the rest was not wanted), which the
// next search tries again. wholeText: the whole text was held for the cache
// (it was not too long).
bool KeepsConversion(const TPdfConversion& end, bool wholeText);

// One way of making the text: the extractor (resident, stops at the page that
// matches) or a converter (a process per document, read to its end so that
// the cache gets the whole text).
struct TTextMaker {
    std::string Program;  // its file, part of the cache's key
    bool Extractor = false;
    TConverterCommand Command;  // of a converter
    // How the extractor reads (kReadScans: the words of pages without text
    // are recognised; kReadImage: the document is a picture).
    unsigned char Reading = 0;
};

// The document's made text searched; failureReason is why it could not be
// made (the maker's last message) when it could not; place, when given, is
// where the text was found (its line and page). noExtractor is set when the
// extractor could not be started (the caller may then use a converter). The
// document is handed to the maker as it is open: never opened again.
// A document not found that has pages without text but pictures (scans that
// were not read) fails, with ScannedPdfReason. The words recognised in
// pictures are kept under a key of their own (the reading's marker), so that
// a search that reads no scans never takes them for the document's text; a
// text kept without them serves a search that reads scans when no page of
// it was a picture without text.
TSearchOutcome SearchMadeText(TTextMatcher& matcher, const TReadableFile& document,
                              const std::string& path, const TTextMaker& maker,
                              const std::atomic<bool>* stop, std::string& failureReason,
                              TTextPlace* place, bool& noExtractor);

// Any document through an outside converter, with the same cache, deadline,
// memory bound and policy as the PDF converter's: its text from the cache, or
// as the converter writes it (all of it read, so that the cache keeps it).
TSearchOutcome SearchConvertedText(TTextMatcher& matcher, const TReadableFile& document,
                                   const std::string& path, const TConverterCommand& command,
                                   const std::atomic<bool>* stop, std::string& failureReason,
                                   TTextPlace* place = nullptr);

}  // namespace quelvano

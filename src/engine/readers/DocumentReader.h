// How every reader of a kind of document is called: one request (the
// document, opened and checked once; the matcher; the stop flag; whether the
// place is wanted) and one result (outcome, place, title, reason). The row of
// a kind in DocumentKinds() names its reader; a reader of a container (a
// mailbox) hands each document inside it to the reader of that one's kind
// through the same call (ReadDocumentOfKind).
#pragma once

#include <atomic>
#include <string>

#include "MatchPlace.h"
#include "ReadableFile.h"
#include "SearchOutcome.h"
#include "TextMatcher.h"

namespace quelvano {

struct TDocumentKind;

struct TReadRequest {
    // The document, open and a regular file (the caller checked it); a
    // reader reads it at offsets (ReadAt), so that a reader that hands it on
    // hands it on unread.
    const TReadableFile& File;
    // Its path, as the lists name it: for the kind of its parts (".odt" or
    // ".ott") and for the words of a reason, never to open it again.
    const std::string& Path;
    TTextMatcher& Matcher;
    // The run's interrupt (may be null): looked at between pieces of the
    // document and while an outside program is waited for.
    const std::atomic<bool>* Stop = nullptr;
    // Whether the result's place is wanted: finding where costs a little for
    // each found document, which a caller that shows no place need not pay.
    bool WantsPlace = true;
    // Whether what is read may be kept in the text cache under the document's
    // own key: not for a document inside another (a mailbox's message, handed
    // over as bytes in memory), whose container keeps it.
    bool Keeps = true;
    // Whether the words of scanned pages and pictures are read (OCR).
    bool ReadScans = false;

    bool Stopped() const { return Stop != nullptr && Stop->load(); }
};

struct TReadResult {
    TSearchOutcome Outcome = TSearchOutcome::soNotFound;
    // Where the text was found (soFound, when the place was wanted).
    TFoundPlace Found;
    // The document's own title, of the kinds that have one.
    std::string Title;
    // Why it could not be read (soFailed); may be empty.
    std::string Reason;
};

// The place of a paragraph by its number; none for a text outside the
// numbered paragraphs (a page's header or title), which has number 0.
inline TMatchPlace ParagraphPlace(std::uint64_t number) {
    return number == 0 ? TMatchPlace{} : TMatchPlace{TPlaceKind::Paragraph, number, {}};
}

// soFailed, because of why.
inline TReadResult FailedRead(std::string why) {
    return {TSearchOutcome::soFailed, {}, {}, std::move(why)};
}

using TDocumentReaderFunction = TReadResult (*)(const TReadRequest&);

// The document searched as a document of its own by the reader of kind:
// the matcher's found flags cleared first, the place left out unless it was
// found and wanted.
TReadResult ReadDocumentOfKind(const TDocumentKind& kind, const TReadRequest& request);

}  // namespace quelvano

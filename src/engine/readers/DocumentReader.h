// How every reader of a kind of document is called: one request (the
// document, opened and checked once; the matcher; the stop flag; whether the
// place is wanted) and one result (outcome, place, title, reason). The row of
// a kind in DocumentKinds() names its reader; a reader of a container (a
// mailbox) hands each document inside it to the reader of that one's kind
// through the same call (ReadDocumentOfKind).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MatchPlace.h"
#include "ReadableFile.h"
#include "SearchOutcome.h"
#include "TextMatcher.h"

namespace quelvano {

struct TDocumentKind;
class TFileMaskList;

// A member of an archive unpacked, which another worker of the run may search
// while the archive is walked on: its bytes in memory, the archive on disk
// on a descriptor of its own (what the text cache keys the member by), and
// its names.
struct TMemberJob {
    std::shared_ptr<TReadableFile> OnDisk;
    std::shared_ptr<TReadableFile> File;
    std::string Path;    // archive//member, through the archives it lies in
    std::string Member;  // its name in the archive on disk (the run fills it in)
    const TDocumentKind* Kind = nullptr;
    std::int64_t Size = 0;
    std::int64_t Modified = 0;
    int Depth = 0;
};
// Takes a member to be searched elsewhere; false when it cannot (the caller
// searches it).
using TMemberDelegate = std::function<bool(TMemberJob& job)>;

// What may still be unpacked from one document on disk and the documents
// inside it (an archive's members, archives inside it, an e-mail's
// attachments): shared by every level, so that nesting cannot multiply it.
struct TUnpackBudget {
    std::uint64_t Bytes = 0;
    std::uint64_t Members = 0;
    // Archives nested too deep are said once: a bomb of nested archives
    // has thousands at the last level.
    bool TooDeepSaid = false;
    std::uint64_t Total = 0;  // Bytes at the start, for the words of a reason
};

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
    // The masks of the documents searched: an archive's members are searched
    // when their names match (null: every member of a known kind).
    const TFileMaskList* Masks = nullptr;
    // How many archives this document lies in (0: on disk, or in no
    // archive), and what its outermost container may still unpack (null: it
    // is the outermost).
    int Depth = 0;
    TUnpackBudget* Budget = nullptr;
    // Of an archive whose members are results of their own: where a member
    // may be handed to be searched by another worker (null: here).
    const TMemberDelegate* Delegate = nullptr;

    bool Stopped() const { return Stop != nullptr && Stop->load(); }
};

struct TMemberResult;

struct TReadResult {
    TSearchOutcome Outcome = TSearchOutcome::soNotFound;
    // Where the text was found (soFound, when the place was wanted).
    TFoundPlace Found;
    // The document's own title, of the kinds that have one.
    std::string Title;
    // Why it could not be read (soFailed); may be empty.
    std::string Reason;
    // Of a container whose documents are results of their own (an
    // archive's members, at every depth): each found or unreadable one, in
    // the order they lie; the container's own outcome then only sums them up.
    std::vector<TMemberResult> Members;
};

struct TMemberResult {
    // Its name inside the container ("docs/offer.pdf"; a member of an
    // archive inside it "inner.zip//docs/offer.pdf"); empty for a problem of
    // the container itself (a damaged archive), said after what it gave.
    std::string Name;
    const TDocumentKind* Kind = nullptr;  // null for the container itself
    TReadResult Result;
    // As the container says them: bytes, Unix seconds.
    std::int64_t Size = 0;
    std::int64_t Modified = 0;
};

// The place of a paragraph by its number; none for a text outside the
// numbered paragraphs (a page's header or title), which has number 0.
inline TMatchPlace ParagraphPlace(std::uint64_t number) {
    return number == 0 ? TMatchPlace{} : TMatchPlace{TPlaceKind::Paragraph, number, {}};
}

// soFailed, because of why.
inline TReadResult FailedRead(std::string why) {
    return {TSearchOutcome::soFailed, {}, {}, std::move(why), {}};
}

using TDocumentReaderFunction = TReadResult (*)(const TReadRequest&);

// The document searched as a document of its own by the reader of kind:
// the matcher's found flags cleared first, the place left out unless it was
// found and wanted.
TReadResult ReadDocumentOfKind(const TDocumentKind& kind, const TReadRequest& request);

}  // namespace quelvano

// The per-file search object: the matcher of the user's text, and the search
// of one document by the reader that its kind names (DocumentKinds).
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DocumentReader.h"
#include "FileMask.h"
#include "KetivoLeggiXmlOooConSax.h"
#include "MatchPlace.h"
#include "SearchOutcome.h"
#include "TextMatcher.h"

namespace quelvano {

// A document inside the one searched (an archive's member) that was found or
// could not be read: a result of its own.
struct TMemberOutcome {
    std::string Member;  // its name in the archive ("docs/offer.pdf")
    TSearchOutcome Outcome = TSearchOutcome::soNotFound;
    TFoundPlace Found;
    std::string Title;
    std::string ErrorMessage;  // as the error list says it, path and all
    std::string ErrorReason;   // what it says of the document
    std::int64_t Size = 0;
    std::int64_t Modified = 0;
};

class TRicerche : public TTextMatcher {
public:
    // Searches one document by the reader that the kind of its extension
    // names (DocumentKinds): the file is opened and checked here, once, and
    // handed to the reader. Afterwards Outcome, ErrorMessage, Title and Found
    // describe the result.
    void RicercaPerEstensione(const std::string& fileName);
    // Searches a member of the archive fileName that another worker unpacked
    // (job.Member names it there): Outcome, ErrorMessage, Title, Found and
    // the file's figures then describe the member.
    void SearchMember(const std::string& fileName, const TMemberJob& job);

    // The readers on their own, for text that comes from elsewhere.
    TSearchOutcome SearchOdfContent(std::string_view content,
                                    TXmlDialect dialect = TXmlDialect::OpenDocument);
    TSearchOutcome SearchTextBytes(std::string_view text);

    // The run's interrupt: looked at between pieces of a document and while
    // a converter is waited for, so that an interrupt ends any document
    // within a fraction of a second.
    const std::atomic<bool>* StopFlag = nullptr;
    // Whether Found is filled: finding where costs a little for each found
    // document, which a caller that shows no place need not pay.
    bool WantsPlace = true;
    // Whether the words of scanned pages and pictures are read (OCR).
    bool ReadScans = false;
    // The masks of the search's documents, which an archive's members must
    // match too; none: every member of a known kind.
    std::optional<TFileMaskList> Masks;
    // Where an archive's members may be handed to other workers (none:
    // searched here, one after another).
    TMemberDelegate Delegate;

    std::string FileName;
    std::string Extension;  // lower-cased, dot included
    TSearchOutcome Outcome = TSearchOutcome::soNotFound;
    std::string ErrorMessage;
    // What ErrorMessage says of the document, without its path.
    std::string ErrorReason;
    std::string Title;  // the document's own title, of the kinds that have one (web pages, books)
    // The size and modification time (Unix seconds) of the file as it was
    // opened; -1 and 0 when it was not.
    std::int64_t FileSize = -1;
    std::int64_t FileModified = 0;
    // Where the text was found, when it was: the page of a PDF document, the
    // line of a plain text, the paragraph, sheet or slide of an office
    // document, and the words around it.
    TFoundPlace Found;
    // Of an archive: its members found or unreadable, and a problem of the
    // archive itself (Member empty), each a result of its own; Outcome then
    // only sums them up.
    std::vector<TMemberOutcome> Members;
};

}  // namespace quelvano

// The per-file search object: the matcher of the user's text, and the search
// of one document by the reader that its kind names (DocumentKinds).
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "KetivoLeggiXmlOooConSax.h"
#include "LineSearch.h"
#include "MatchPlace.h"
#include "SearchOutcome.h"
#include "TextMatcher.h"

namespace quelvano {

struct TDocumentKind;

// Whether this machine can read documents of the kind now: a kind read by an
// outside program only when the program is there.
bool KindReadableNow(const TDocumentKind& kind);

class TRicerche : public TTextMatcher {
public:
    // Searches one document, choosing its reader by its extension: plain text
    // line by line, PDF through its text extractor and then read the same way,
    // OpenDocument files through their content.xml, Office Open XML files
    // through their text parts. Afterwards Outcome, ErrorMessage and Title
    // describe the result.
    void RicercaPerEstensione(const std::string& fileName);

    // The readers on their own, for text that comes from elsewhere.
    TSearchOutcome SearchOdfContent(std::string_view content,
                                    TXmlDialect dialect = TXmlDialect::OpenDocument);
    TSearchOutcome SearchTextFile(const std::string& fileName);
    TSearchOutcome SearchTextBytes(std::string_view text);

    // The run's interrupt: looked at between pieces of a document and while
    // a converter is waited for, so that an interrupt ends any document
    // within a fraction of a second.
    const std::atomic<bool>* StopFlag = nullptr;
    // Whether Found is filled: finding where costs a little for each found
    // document, which a caller that shows no place need not pay.
    bool WantsPlace = true;

    std::string FileName;
    std::string Extension;  // lower-cased, dot included
    TSearchOutcome Outcome = TSearchOutcome::soNotFound;
    std::string ErrorMessage;
    // What ErrorMessage says of the document, without its path.
    std::string ErrorReason;
    std::string Title;  // the document's own title, of the kinds that have one (web pages, books)
    // Where the text was found, when it was: the page of a PDF document, the
    // line of a plain text, the paragraph, sheet or slide of an office
    // document, and the words around it.
    TFoundPlace Found;
};

}  // namespace quelvano

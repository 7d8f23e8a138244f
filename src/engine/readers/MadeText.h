// What a reader that makes text of a document (RTF, a web page, a book, mail)
// keeps of it in the text cache: the text of each part (the whole document, a
// book's chapter, a mailbox's message) as its search reads it, with what
// names its places; a later search reads it back instead of the document.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CachedReading.h"
#include "DocumentReader.h"
#include "LineSearch.h"

namespace quelvano {

// One part's text.
struct TMadeText {
    bool Sound = true;   // read to its end (a part that could not be read: false)
    bool Whole = true;   // its text made to its end
    std::string Name{};  // a message's subject
    std::string Text{};
    std::uint64_t Lines = 0;  // of its body (a page header, a title or headers come after)
};

// A document's parts, and its title.
struct TMadeDocument {
    std::string Title;
    std::vector<TMadeText> Parts;

    // All its own: every part read and made to its end.
    bool AllItsOwn() const;
    std::string Bytes() const;
    bool Read(std::string_view bytes);
};

// The document as kept for this reader, when it is.
bool FindMadeDocument(const TReaderCache& cache, TMadeDocument& document);
// Keeps it, when it is all the document's own (never a part that could not
// be read, which may be the moment's).
void KeepMadeDocument(const TReaderCache& cache, const TMadeDocument& document);

// The whole of a made-text source's text into the document's one part; when
// it cannot be had, the result to give instead (the error of a read, whose
// errno the source sets in readError, or an interrupt).
std::optional<TReadResult> MakeWholeText(const TByteSource& source, const int& readError,
                                         const std::atomic<bool>* stop, TMadeText& part);

}  // namespace quelvano

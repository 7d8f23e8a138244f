// Where a document's text was found: the place (page, line, paragraph, sheet
// or slide) and a snippet of the text around the occurrence, on one line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "TextFolding.h"

namespace quelvano {

enum class TPlaceKind : unsigned char {
    None,
    Page,
    Line,
    Paragraph,
    Sheet,
    Slide,
    Message,
    // An e-mail's attachment, by its name (Sheet), in the message of a
    // mailbox numbered Number (0: the e-mail is a message of its own).
    Attachment
};

struct TMatchPlace {
    TPlaceKind Kind = TPlaceKind::None;
    std::uint64_t Number = 0;  // page, line, paragraph, slide or message, from 1
    std::string Sheet;  // the sheet's name; a message's subject (may be empty); an attachment's name

    bool operator==(const TMatchPlace&) const = default;
};

// About this many characters of text around an occurrence.
inline constexpr std::size_t kSnippetCharacters = 100;

// The text around an occurrence: UTF-8 on one line (line ends, tabulations,
// other control characters and runs of blanks are one blank), with the
// occurrence at [Start, Start + Length) in bytes. CutBefore and CutAfter tell
// whether the document's text goes on past either end (after it: as far as
// the search read, which stops at the end of the text that matched).
struct TSnippet {
    std::string Text;
    std::size_t Start = 0;
    std::size_t Length = 0;
    bool CutBefore = false;
    bool CutAfter = false;

    bool operator==(const TSnippet&) const = default;
    std::string_view Before() const { return std::string_view(Text).substr(0, Start); }
    std::string_view Occurrence() const { return std::string_view(Text).substr(Start, Length); }
    std::string_view After() const { return std::string_view(Text).substr(Start + Length); }
};

struct TFoundPlace {
    TMatchPlace Place;
    TSnippet Snippet;

    bool operator==(const TFoundPlace&) const = default;
};

// The snippet of the occurrence at [start, start + length) of text, cut at
// character boundaries; textStarts: text begins where the document's does.
TSnippet MakeSnippet(std::string_view text, std::size_t start, std::size_t length, bool textStarts);

// Where an occurrence at [offset, offset + length) of the tested text (shown
// as folding made it) lies in shown, the same text as the document has it,
// which ends where the tested text does but may begin later. Whole: shown
// holds the occurrence's start. Found false when shown, folded, differs from
// the tested text there (the tested text then stands in).
struct TShownOccurrence {
    bool Found = false;
    std::size_t Start = 0;
    std::size_t Length = 0;
    bool Whole = false;
};
TShownOccurrence OccurrenceInShown(std::string_view shown, std::string_view tested,
                                   std::size_t offset, std::size_t length,
                                   const TTextFolding& folding);

// "Pagina 12", "Riga 40", "Paragrafo 3", "Foglio Vendite", "Diapositiva 2",
// "Messaggio 4: Offerta", "Allegato listino.pdf", "Messaggio 4, allegato
// listino.pdf"; empty for no place.
std::string PlaceLabel(const TMatchPlace& place);
// The short form of the command line: "p12", "l40", "§3", "[Vendite]", "d2",
// "m4[Offerta]" ("m4" without a subject), "a[listino.pdf]", "a4[listino.pdf]";
// empty for no place.
std::string PlaceCode(const TMatchPlace& place);
// The place a code names (PlaceCode's inverse); no place for anything else.
TMatchPlace ParsePlaceCode(std::string_view code);
// The kind's name in the machine-readable output: "page", "line",
// "paragraph", "sheet", "slide", "message", "attachment"; empty for no place.
std::string_view PlaceKindName(TPlaceKind kind);

}  // namespace quelvano

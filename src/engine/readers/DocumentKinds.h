// The kinds of document the program reads, in one table: which extensions
// each has, how its text is read, and whether the search ticks it unless told
// otherwise. The window's list of extensions, the command line's -e, the
// per-file search and the generated parts of the help page and the manual
// page all read this table; a new kind is a row here and its reader.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "DocumentReader.h"

namespace quelvano {

// What the error line of a document that could not be read begins with.
inline constexpr const char* kOpenError = "Errore nell'apertura del file";
inline constexpr const char* kExtractError = "Errore nell'estrazione dei dati da";

struct TDocumentKind {
    const char* Name;  // as the help names the kind ("OpenDocument")
    // Lower-case, dot included, in the order of the window's list; each is
    // the caption of its check box in "Estensioni valide".
    std::vector<std::string> Extensions;
    // Its reader: every document of the kind is searched by this call.
    TDocumentReaderFunction Read;
    bool TickedByDefault;
    const char* HowRead;  // for the help: what of the document is searched
    // The outside program it needs, for the help ("catdoc"); null: none.
    const char* Program = nullptr;
    // Whether this machine can read the kind now, for a kind read by an
    // outside program (the PDF extractor or converter, catdoc, xls2csv);
    // null for a kind read in process, which always can.
    bool (*ReadableNow)(const TDocumentKind&) = nullptr;
    // What the error line of a document that could not be read says first.
    const char* FailureLead = kOpenError;
    // Its found places are pages that a viewer opens at (a PDF's).
    bool OpensAtPage = false;
};

// OpenDocument, Office Open XML, PDF, plain text: the order of the lists.
const std::vector<TDocumentKind>& DocumentKinds();

// The extension of a file name: from the last "." after the last "/", dot
// included, ASCII letters lower-cased; empty when the name has none.
std::string LowerExtension(std::string_view fileName);

// The kind of a file by its extension (letter case ignored); nullptr when no
// kind has it.
const TDocumentKind* DocumentKindOf(std::string_view fileName);

// Whether the program that reads a kind is there (the kinds read in process
// always are).
using TKindReadable = std::function<bool(const TDocumentKind&)>;

// Every extension a search can tick, in the table's order, of the kinds that
// readable says can be read.
std::vector<std::string> SelectableExtensions(const TKindReadable& readable);
// The ones of those ticked when nothing else is said.
std::vector<std::string> DefaultExtensions(const TKindReadable& readable);
// Readable as every converter were there, or none; as this machine can now.
bool EveryKind(const TDocumentKind& kind);
bool NoConverter(const TDocumentKind& kind);
bool KindReadableNow(const TDocumentKind& kind);
// Whether a kind is read by an outside program.
bool ReadByConverter(const TDocumentKind& kind);
bool IsTickedByDefault(std::string_view extension);
// The extensions of archives, whose members are documents of their own.
std::vector<std::string> ArchiveExtensions();
// Whether a kind's documents are archives.
bool IsArchiveKind(const TDocumentKind& kind);

}  // namespace quelvano

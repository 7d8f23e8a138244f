// The kinds of document the program reads, in one table: which extensions
// each has, how its text is read, and whether the search ticks it unless told
// otherwise. The window's list of extensions, the command line's -e, the
// per-file search and the generated parts of the help page and the manual
// page all read this table; a new kind is a row here and its reader.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "KetivoLeggiXmlOooConSax.h"

namespace quelvano {

enum class TDocumentReader {
    drPlainText,  // the file's lines
    drConverter,  // the text an outside converter writes (pdftotext)
    drZipXml,     // the XML parts of a ZIP archive, read in Dialect
    drRtf,        // an RTF document's text, read in process
    drHtml,       // a web page's text, read in process
};

struct TDocumentKind {
    const char* Name;  // as the help names the kind ("OpenDocument")
    // Lower-case, dot included, in the order of the window's list; each is
    // the caption of its check box in "Estensioni valide".
    std::vector<std::string> Extensions;
    TDocumentReader Reader;
    TXmlDialect Dialect;  // of drZipXml
    bool TickedByDefault;
    const char* HowRead;  // for the help: what of the document is searched
};

// OpenDocument, Office Open XML, PDF, plain text: the order of the lists.
const std::vector<TDocumentKind>& DocumentKinds();

// The extension of a file name: from the last "." after the last "/", dot
// included, ASCII letters lower-cased; empty when the name has none.
std::string LowerExtension(std::string_view fileName);

// The kind of a file by its extension (letter case ignored); nullptr when no
// kind has it.
const TDocumentKind* DocumentKindOf(std::string_view fileName);

// Every extension a search can tick, in the table's order; those read by a
// converter only when a converter was found.
std::vector<std::string> SelectableExtensions(bool converterFound);
// The ones of those ticked when nothing else is said.
std::vector<std::string> DefaultExtensions(bool converterFound);
bool IsTickedByDefault(std::string_view extension);

}  // namespace quelvano

/*
 * Holds the fixed table of document kinds and answers questions about it: which kind a file name
 * belongs to, which extensions can be offered, and which are ticked by default. The answers come
 * from walking the same rows in order, so a row's position sets the order of the lists, and the
 * first row that has an extension wins.
 */
#include "DocumentKinds.h"

#include <algorithm>

#include "AsciiText.h"
#include "PathNames.h"

namespace quelvano {

const std::vector<TDocumentKind>& DocumentKinds() {
    // Built on the first call and kept until the program ends, so the row pointers handed out by
    // KindWithExtension stay valid.
    static const std::vector<TDocumentKind> kinds{
        {"OpenDocument",
         {".odt", ".ods", ".ott", ".odm", ".oth", ".ots", ".odg", ".otg", ".odp", ".otp", ".odf"},
         TDocumentReader::drZipXml,
         TXmlDialect::OpenDocument,
         true,
         "paragrafi, titoli, celle, note, commenti e caselle di testo del content.xml; le "
         "intestazioni e i piè di pagina dei testi"},
        {"Word, Excel e PowerPoint",
         {".docx", ".xlsx", ".pptx"},
         TDocumentReader::drZipXml,
         TXmlDialect::OfficeOpenXml,
         true,
         "il testo, le intestazioni e i piè di pagina, le note, le caselle di testo, i fogli, le "
         "diapositive e le loro note"},
        {"PDF",
         {".pdf"},
         TDocumentReader::drConverter,
         TXmlDialect::OpenDocument,
         true,
         "il testo delle pagine, come pdftotext lo estrae (solo se quelvano-pdftext o "
         "pdftotext è presente)"},
        {"Testo",
         {".txt"},
         TDocumentReader::drPlainText,
         TXmlDialect::OpenDocument,
         true,
         "riga per riga: UTF-8, UTF-16 con il segno dell'ordine dei byte, Windows-1252 (Latin-1) "
         "per le righe che non sono UTF-8"},
        // Kinds added after the first ones are not ticked unless asked for:
        // a search ticked as before runs as before.
        {"RTF",
         {".rtf"},
         TDocumentReader::drRtf,
         TXmlDialect::OpenDocument,
         false,
         "il testo, un paragrafo o una cella per riga, con le intestazioni, i piè di pagina e le "
         "note; non le tabelle dei caratteri e degli stili, le informazioni del documento e le "
         "immagini"},
    };
    return kinds;
}

std::string LowerExtension(std::string_view fileName) {
    // Cutting to the file name first keeps a folder's dot out: "a.b/readme" gives an empty string,
    // while "x.tar.ODT" gives ".odt".
    const std::string_view name = FileNameOf(fileName);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return {};
    }
    return LowerAsciiCopy(name.substr(dot));
}

namespace {

// Compares byte for byte, so the extension must come lower-cased and with its dot: ".pdf" matches,
// "pdf" and ".PDF" do not. An empty extension matches no row.
const TDocumentKind* KindWithExtension(std::string_view extension) {
    for (const TDocumentKind& kind : DocumentKinds()) {
        if (std::find(kind.Extensions.begin(), kind.Extensions.end(), extension) !=
            kind.Extensions.end()) {
            return &kind;
        }
    }
    return nullptr;
}

std::vector<std::string> Extensions(bool converterFound, bool defaultsOnly) {
    std::vector<std::string> out;
    for (const TDocumentKind& kind : DocumentKinds()) {
        // Both conditions must hold. With converterFound false and defaultsOnly true, ".pdf" fails
        // the first and ".rtf" the second, while ".txt" passes.
        if ((kind.Reader != TDocumentReader::drConverter || converterFound) &&
            (kind.TickedByDefault || !defaultsOnly)) {
            out.insert(out.end(), kind.Extensions.begin(), kind.Extensions.end());
        }
    }
    return out;
}

}  // namespace

const TDocumentKind* DocumentKindOf(std::string_view fileName) {
    return KindWithExtension(LowerExtension(fileName));
}

std::vector<std::string> SelectableExtensions(bool converterFound) {
    return Extensions(converterFound, false);
}

std::vector<std::string> DefaultExtensions(bool converterFound) {
    return Extensions(converterFound, true);
}

bool IsTickedByDefault(std::string_view extension) {
    // The extension is looked up as given, with no lower-casing here, and an unknown one counts as
    // not ticked.
    const TDocumentKind* kind = KindWithExtension(extension);
    return kind != nullptr && kind->TickedByDefault;
}

}  // namespace quelvano

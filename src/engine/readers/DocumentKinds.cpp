/*
 * Builds the table of document kinds from fixed rows plus the installation's own text extensions,
 * and looks files up in it. A file name is cut down to its lower-cased extension, the extension is
 * matched to a row, and the row's function pointers say how the document is read and whether its
 * outside program is there. The lists of extensions come from the same rows, filtered by a
 * predicate the caller passes. Finished tables are shared by the threads, behind a mutex and a
 * pointer each thread keeps.
 */
#include "DocumentKinds.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "ArchiveText.h"
#include "AsciiText.h"
#include "EpubText.h"
#include "HtmlText.h"
#include "InstallationSettings.h"
#include "MailText.h"
#include "Office97.h"
#include "PathNames.h"
#include "PdfText.h"
#include "PlainText.h"
#include "RtfText.h"
#include "XmlTextSearch.h"

namespace quelvano {

namespace {

// The extensions of the "text_extensions" setting: words parted by blanks,
// commas or semicolons, each given its dot and lower-cased; a word that
// cannot be an extension (a "/" or a "." inside it) is left out.
std::vector<std::string> SettingExtensions(std::string_view setting) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < setting.size()) {
        // With no separator left, find_first_of gives npos and min cuts it to the size, so the
        // last word ends with the setting and the next at ends the loop. Separators in a row give
        // empty words, dropped below. Example: " .LOG, ini;tar.gz" gives ".log" and ".ini".
        const std::size_t end = std::min(setting.find_first_of(" \t,;", at), setting.size());
        std::string word(setting.substr(at, end - at));
        at = end + 1;
        // Only one leading dot goes: "..x" still holds one and is refused below, and "." alone
        // becomes empty. A dot inside is refused because LowerExtension cuts at the last one, so
        // ".tar.gz" could never match a file.
        if (!word.empty() && word.front() == '.') {
            word.erase(0, 1);
        }
        if (!word.empty() && word.find_first_of("./") == std::string::npos) {
            out.push_back(LowerAsciiCopy("." + word));
        }
    }
    return out;
}

std::vector<TDocumentKind> MakeKinds(std::string_view textExtensions) {
    // Each row is filled by position, in the order of TDocumentKind's fields; fields left off the
    // end take their defaults. The pairs of nullptr say that no outside program is needed, and are
    // written out only to reach FailureLead after them. The plain texts must stay the last row,
    // since the setting's extensions are added to kinds.back().
    std::vector<TDocumentKind> kinds{
        {"OpenDocument",
         {".odt", ".ods", ".ott", ".odm", ".oth", ".ots", ".odg", ".otg", ".odp", ".otp", ".odf"},
         ReadOpenDocument,
         true,
         "paragrafi, titoli, celle, note, commenti e caselle di testo del content.xml; le "
         "intestazioni e i piè di pagina dei testi",
         nullptr,
         nullptr,
         kExtractError},
        {"Word, Excel e PowerPoint",
         {".docx", ".xlsx", ".pptx"},
         ReadOfficeOpenXml,
         true,
         "il testo, le intestazioni e i piè di pagina, le note, le caselle di testo, i fogli, le "
         "diapositive e le loro note",
         nullptr,
         nullptr,
         kExtractError},
        {"PDF",
         {".pdf"},
         ReadPdf,
         true,
         "il testo delle pagine, come pdftotext lo estrae (solo se quelvano-pdftext o "
         "pdftotext è presente)",
         "quelvano-pdftext o pdftotext",
         PdfTextMakerPresent,
         kOpenError,
         true},
        {"Testo",
         {".txt"},
         ReadPlainText,
         true,
         "riga per riga: UTF-8, UTF-16 con il segno dell'ordine dei byte, Windows-1252 (Latin-1) "
         "per le righe che non sono UTF-8"},
        // Every kind of document is ticked by default: shares are full of
        // old office files, and a kind left out is a silent "not found". Only
        // mailboxes (large, and rarely what is meant) and the other plain
        // texts wait to be asked for.
        {"RTF",
         {".rtf"},
         ReadRtf,
         true,
         "il testo, un paragrafo o una cella per riga, con le intestazioni, i piè di pagina e le "
         "note; non le tabelle dei caratteri e degli stili, le informazioni del documento e le "
         "immagini"},
        {"Word 97-2003",
         {".doc"},
         ReadOffice97,
         true,
         "il testo, un paragrafo per riga e le celle delle tabelle separate, come catdoc lo "
         "estrae (solo se catdoc è presente); un .doc salvato come RTF o pagina web è letto come "
         "tale",
         "catdoc",
         Office97ConverterPresent},
        {"Excel 97-2003",
         {".xls"},
         ReadOffice97,
         true,
         "le celle di ogni foglio, una riga del foglio per riga, come xls2csv le estrae (solo se "
         "xls2csv è presente); un .xls salvato come pagina web è letto come tale",
         "xls2csv",
         Office97ConverterPresent},
        {"EPUB",
         {".epub"},
         ReadEpub,
         true,
         "il testo dei capitoli nell'ordine di lettura del libro, un paragrafo per riga; il "
         "titolo del libro è il titolo del documento",
         nullptr,
         nullptr,
         kExtractError},
        {"Pagine web",
         {".html", ".htm"},
         ReadHtml,
         true,
         "il testo che il browser mostra, un paragrafo, un titolo, una voce o una cella per riga, "
         "nella codifica che la pagina dichiara (UTF-8 o Windows-1252 se non la dichiara); non "
         "gli script, gli stili e i commenti. Il titolo della pagina è il titolo del documento"},
        {"Posta elettronica",
         {".eml"},
         ReadMail,
         true,
         "l'oggetto, il mittente, i destinatari, il testo (anche HTML) e i nomi degli allegati del "
         "messaggio, e dei messaggi allegati"},
        {"Caselle di posta",
         {".mbox"},
         ReadMailbox,
         false,
         "ogni messaggio della casella, come i file .eml; il luogo è il numero e l'oggetto del "
         "messaggio"},
        {"Immagini",
         {".png", ".jpg", ".jpeg", ".tif", ".tiff"},
         ReadImage,
         false,
         "le parole riconosciute nell'immagine, ogni pagina di un TIFF, solo con la lettura delle "
         "scansioni (OCR: Tesseract); il luogo è la pagina",
         "quelvano-pdftext e Tesseract",
         PdfExtractorPresent},
        // Archives wait to be asked for: unpacking a share's backups at
        // every search is rarely what is meant.
        {"Archivi",
         {".zip", ".7z", ".tar", ".tgz", ".gz", ".bz2", ".xz", ".zst"},
         ReadArchive,
         false,
         "ogni documento dell'archivio ZIP, TAR (anche compresso) o 7z il cui nome corrisponde, "
         "letto come il suo tipo, e gli archivi dentro l'archivio fino a 3 livelli; un documento "
         "compresso da solo (.gz, .bz2, .xz, .zst). Ogni documento trovato è una riga a sé, "
         "archivio//documento",
         nullptr,
         nullptr,
         kExtractError},
        {"Altri testi",
         {".csv", ".md", ".log"},
         ReadPlainText,
         false,
         "come i file .txt; l'installazione può aggiungere altre estensioni (text_extensions)"},
    };
    // The installation's own text kinds join the last row, unless another
    // kind has the extension already.
    TDocumentKind& texts = kinds.back();
    for (std::string& extension : SettingExtensions(textExtensions)) {
        // The last row is scanned too, as it grows, so a word repeated in the setting is added
        // once. With "pdf ini ini", ".pdf" stays with its own kind and ".ini" joins the last row a
        // single time. An extension thus never gets a second row from the setting.
        const bool taken = std::any_of(kinds.begin(), kinds.end(), [&](const TDocumentKind& kind) {
            return std::find(kind.Extensions.begin(), kind.Extensions.end(), extension) !=
                   kind.Extensions.end();
        });
        if (!taken) {
            texts.Extensions.push_back(std::move(extension));
        }
    }
    return kinds;
}

}  // namespace

const std::vector<TDocumentKind>& DocumentKinds() {
    // One table for each value the setting had (there is one but in tests);
    // a table once made stays where it is, so references to it hold. Every
    // document looks its kind up: each thread keeps the table it last had,
    // so that the workers do not queue for the lock.
    static std::mutex mutex;
    // Map nodes do not move when others are added, and no entry is erased or changed once made, so
    // a table can be read after the lock is released.
    static std::map<std::string, std::vector<TDocumentKind>, std::less<>> tables;
    const std::string setting = InstallationSettings().Text("text_extensions");
    thread_local std::string lastSetting;
    thread_local const std::vector<TDocumentKind>* lastTable = nullptr;
    // The null test matters for an empty setting, which equals the initial lastSetting before this
    // thread has any table. The setting is fetched at every call, so a changed one is noticed
    // here.
    if (lastTable != nullptr && setting == lastSetting) {
        return *lastTable;
    }
    std::lock_guard<std::mutex> lock(mutex);
    auto it = tables.find(setting);
    // Search and insertion share one lock, so two threads meeting a new setting build one table.
    // MakeKinds runs with the lock held: nothing it calls may come back to DocumentKinds, as the
    // mutex is not recursive.
    if (it == tables.end()) {
        it = tables.emplace(setting, MakeKinds(setting)).first;
    }
    lastSetting = setting;
    lastTable = &it->second;
    return it->second;
}

// Only the last dot counts: "a.TAR.GZ" gives ".gz", ".txt" gives ".txt", and "note." gives ".",
// which no row has.
std::string LowerExtension(std::string_view fileName) {
    const std::string_view name = FileNameOf(fileName);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return {};
    }
    return LowerAsciiCopy(name.substr(dot));
}

namespace {

// Compares exactly, so the extension must come lower-cased with its dot. An empty one matches no
// row, which is how a name without a dot ends up with no kind. The pointer is into the shared
// table and must not be freed.
const TDocumentKind* KindWithExtension(std::string_view extension) {
    for (const TDocumentKind& kind : DocumentKinds()) {
        if (std::find(kind.Extensions.begin(), kind.Extensions.end(), extension) !=
            kind.Extensions.end()) {
            return &kind;
        }
    }
    return nullptr;
}

std::vector<std::string> Extensions(const TKindReadable& readable, bool defaultsOnly) {
    std::vector<std::string> out;
    for (const TDocumentKind& kind : DocumentKinds()) {
        // readable is asked only about kinds with a ReadableNow check; the others pass without it.
        // It must hold a callable, since an empty std::function throws when the first such kind is
        // reached.
        if ((kind.TickedByDefault || !defaultsOnly) && (!ReadByConverter(kind) || readable(kind))) {
            out.insert(out.end(), kind.Extensions.begin(), kind.Extensions.end());
        }
    }
    return out;
}

}  // namespace

const TDocumentKind* DocumentKindOf(std::string_view fileName) {
    return KindWithExtension(LowerExtension(fileName));
}

// The ReadableNow pointer alone marks such a kind; Program plays no part, so a new row that sets
// only Program would count as read in process.
bool ReadByConverter(const TDocumentKind& kind) {
    return kind.ReadableNow != nullptr;
}

bool KindReadableNow(const TDocumentKind& kind) {
    return kind.ReadableNow == nullptr || kind.ReadableNow(kind);
}

TReadResult ReadDocumentOfKind(const TDocumentKind& kind, const TReadRequest& request) {
    // The matcher serves one document after another; without this, what was found in the previous
    // one could count for this one.
    request.Matcher.ClearFoundFlags();
    TReadResult result = kind.Read(request);
    // Readers may fill in a place or a reason whatever the outcome; both are dropped here when
    // they do not apply. An archive with one found and one unreadable member comes back as found
    // with no reason of its own, while the results in Members are left as they are.
    if (result.Outcome != TSearchOutcome::soFound || !request.WantsPlace) {
        result.Found = {};
    }
    if (result.Outcome != TSearchOutcome::soFailed) {
        result.Reason.clear();
    }
    return result;
}

std::vector<std::string> SelectableExtensions(const TKindReadable& readable) {
    return Extensions(readable, false);
}

std::vector<std::string> DefaultExtensions(const TKindReadable& readable) {
    return Extensions(readable, true);
}

bool EveryKind(const TDocumentKind&) {
    return true;
}

// Says false even for kinds read in process, but Extensions does not ask about those: with this
// filter ".odt" stays and ".pdf" goes.
bool NoConverter(const TDocumentKind&) {
    return false;
}

// Told by the reader's address, so a new row counts as an archive, here and in ArchiveExtensions,
// only if it names ReadArchive itself.
bool IsArchiveKind(const TDocumentKind& kind) {
    return kind.Read == ReadArchive;
}

std::vector<std::string> ArchiveExtensions() {
    std::vector<std::string> out;
    for (const TDocumentKind& kind : DocumentKinds()) {
        if (IsArchiveKind(kind)) {
            out.insert(out.end(), kind.Extensions.begin(), kind.Extensions.end());
        }
    }
    return out;
}

// Takes an extension, not a file name, and does not change its case: ".odt" gives true, ".ODT" and
// unknown ones false.
bool IsTickedByDefault(std::string_view extension) {
    const TDocumentKind* kind = KindWithExtension(extension);
    return kind != nullptr && kind->TickedByDefault;
}

}  // namespace quelvano

/*
 * Reads the command line of a search into a TSearchCommand, and supplies the help and the CSV text
 * that go with it. ParseSearchCommand walks the arguments once, expanding joined short options as
 * it meets them, then checks the options against each other, fills in directories and extensions,
 * and hands the result to ValidateSearch. Rules that span several options wait until the walk is
 * over, so the order in which they were typed does not matter. Errors come back as Italian text
 * for the user.
 */
#include "SearchCommandLine.h"

#include <algorithm>
#include <charconv>

#include "AnalysisTypes.h"
#include "AsciiText.h"
#include "DocumentKinds.h"
#include "ResultsTable.h"
#include "SearchRunHelpers.h"

namespace quelvano {

namespace {
constexpr const char* kMissingField = "Manca compilazione per campo obbligatorio";
}  // namespace

// FirstInvalidField decides which field is wrong, and this only gives its message. A new
// TSearchField value needs its own case here: without one it would drop out of the switch and
// return empty text, which callers read as valid.
std::string ValidateSearch(const TSearchParams& params) {
    switch (FirstInvalidField(params)) {
        case TSearchField::sfStartDirectories:
            return std::string(kMissingField) + ": directory di partenza";
        case TSearchField::sfSearchText:
            return std::string(kMissingField) + ": testo da cercare";
        case TSearchField::sfNamePattern:
            return kExtensionInPatternText;
        case TSearchField::sfExtensions:
            return "Compilare almeno un CheckBox\n\"Estensioni valide\"";
        case TSearchField::sfNone:
            break;
    }
    return {};
}

namespace {

constexpr std::string_view kShortFlags = "cawqs0nhV";
// Letters that end the expansion of a word, since whatever follows them is their value.
constexpr std::string_view kShortWithValue = "pemj";

// "-cw" -> "-c" "-w"; "-j4" -> "-j" "4"; "-cetxt" -> "-c" "-e" "txt": short
// options combine, and one that takes a value takes the rest of the word.
// Only a word in an option's place is expanded (the value of an option may
// begin with "-"). False with error on an unknown letter.
bool ExpandShortOptions(const std::string& word, std::vector<std::string>& out,
                        std::string& error) {
    // Starts at 1 to pass the leading "-". On an error out may already hold the letters before the
    // bad one, so the caller must drop it, as ParseSearchCommand does by returning at once.
    for (std::size_t i = 1; i < word.size(); ++i) {
        const char c = word[i];
        // Tested before the flags, because after such a letter the rest is no longer options:
        // "-pcw" is the pattern "cw", not -c and -w.
        if (kShortWithValue.find(c) != std::string_view::npos) {
            out.push_back(std::string("-") + c);
            // Nothing is added when the letter ends the word. "-cj" becomes "-c" and "-j", and the
            // value is then looked for in the next argument.
            if (i + 1 < word.size()) {
                out.push_back(word.substr(i + 1));
            }
            return true;
        }
        if (kShortFlags.find(c) == std::string_view::npos) {
            error = std::string("Opzione sconosciuta: -") + c + " (in \"" + word + "\")";
            return false;
        }
        out.push_back(std::string("-") + c);
    }
    return true;
}

}  // namespace

// Fills command as it goes, so after a false return it is partly set and should not be used. It
// appends to StartDirectories and inserts into AnalysisTypes without clearing them: command should
// arrive newly made.
bool ParseSearchCommand(const std::vector<std::string>& typedArguments,
                        const std::vector<std::string>& defaultExtensions, int defaultJobs,
                        int maxJobs, TSearchCommand& command, std::string& error) {
    // A copy of its own, because the loop replaces a joined word by its pieces in place.
    std::vector<std::string> arguments = typedArguments;
    TSearchParams& p = command.Params;
    // Starting values that the options below may override.
    p.NamePattern = "*";
    p.NormaliseSpaces = true;
    p.ConcurrentSearches = defaultJobs;
    std::vector<std::string> positional;
    std::vector<std::string> extensions;
    bool archives = false;
    bool optionsEnded = false;
    // The size is read again at each turn, since expanding a word makes the list longer.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // Combined short options in an option's place become one word each.
        if (const std::string& word = arguments[i];
            !optionsEnded && word.size() > 2 && word[0] == '-' && word[1] != '-') {
            std::vector<std::string> pieces;
            if (!ExpandShortOptions(word, pieces, error)) {
                return false;
            }
            // The reference to the word is dead after the erase, so the pieces must be complete
            // before it. There is at least one piece, as the word has a letter after its "-", and
            // arguments[i] therefore exists below. A value among the pieces is not expanded again:
            // in "-p-cw", takeValue moves i onto "-cw" and the loop then steps past it.
            arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(i));
            arguments.insert(arguments.begin() + static_cast<std::ptrdiff_t>(i), pieces.begin(),
                             pieces.end());
        }
        // Taken after the expansion, which may have moved the elements. The list must not change
        // from here to the end of the turn, or this reference would dangle.
        const std::string& a = arguments[i];
        // A lone "-" and an empty argument count as positional, not as options. After "--"
        // everything does, so a search text such as "-x" can be given.
        if (optionsEnded || a.empty() || a[0] != '-' || a == "-") {
            positional.push_back(a);
            continue;
        }
        // Options with a value take it from the next argument or after "=".
        std::string name = a, value;
        bool hasInlineValue = false;
        // Only long options are split, and at the first "=": "--csv=a=b" has the value "a=b". A
        // short option keeps the sign in its value, so "-e=txt" asks for the extension "=txt".
        if (const std::size_t eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
            hasInlineValue = true;
        }
        // Used by the branches whose option needs a value. An inline value is enough even when
        // empty, as in "--pattern=". Otherwise the next argument is consumed whatever it begins
        // with, so "-p -c" searches for names matching "-c" and does not set -c. Moving i here
        // keeps the loop from reading the value again as an argument.
        const auto takeValue = [&]() -> bool {
            if (hasInlineValue) {
                return true;
            }
            if (i + 1 >= arguments.size()) {
                error = "Manca il valore dell'opzione " + name;
                return false;
            }
            value = arguments[++i];
            return true;
        };
        if (name == "--") {
            optionsEnded = true;
        } else if (name == "-h" || name == "--help") {
            command.ShowHelp = true;
        } else if (name == "-p" || name == "--pattern") {
            if (!takeValue())
                return false;
            // An empty pattern means the same as none.
            p.NamePattern = value.empty() ? "*" : value;
        } else if (name == "-e" || name == "--ext") {
            if (!takeValue())
                return false;
            // The dot may be left out: "txt" and ".txt" are the same extension.
            if (!value.empty() && value[0] != '.') {
                value.insert(value.begin(), '.');
            }
            // Looked up among the extensions of every kind, not just the default ones, so that -e
            // can ask for kinds that are left out unless named.
            const std::vector<std::string> supported = SelectableExtensions(EveryKind);
            const auto known =
                std::find_if(supported.begin(), supported.end(),
                             [&](const std::string& e) { return EqualsAsciiNoCase(e, value); });
            if (known == supported.end()) {
                std::string list;
                for (const std::string& e : supported) {
                    list += (list.empty() ? "" : " ") + e;
                }
                error = "Estensione non gestita: \"" + value + "\" (gestite: " + list + ")";
                return false;
            }
            // Keeps the spelling of the table, not the one typed, so the comparison that ignores
            // case happens once, here.
            extensions.push_back(*known);
        } else if (name == "-m" || name == "--mode") {
            if (!takeValue())
                return false;
            // The three are set together, so at most one is true and a later -m replaces an
            // earlier one. An unknown word leaves all three false, which is what the next test
            // looks for.
            p.StandardSearch = value == "phrase";
            p.AllWords = value == "all";
            p.AnyWord = value == "any";
            if (!p.StandardSearch && !p.AllWords && !p.AnyWord) {
                error = "Modo di ricerca sconosciuto: \"" + value + "\" (phrase, all o any)";
                return false;
            }
        } else if (name == "-c" || name == "--case-sensitive") {
            p.CaseSensitive = true;
        } else if (name == "-a" || name == "--ignore-accents") {
            p.IgnoreAccents = true;
        } else if (name == "-w" || name == "--whole-words") {
            p.WholeWordsOnly = true;
        } else if (name == "--no-fold") {
            p.NormaliseSpaces = false;
        } else if (name == "--no-recursive") {
            p.IncludeSubdirectories = false;
        } else if (name == "-j" || name == "--jobs") {
            if (!takeValue())
                return false;
            int jobs = 0;
            // from_chars skips no blanks and accepts no "+". It stops at the first character that
            // is not part of the number, so comparing end with the end of the value refuses "4x".
            // Empty text and a number too large for int come back in ec; "-3" is read as a number
            // and then fails the lower bound.
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), jobs);
            if (ec != std::errc() || end != value.data() + value.size() || jobs < 1 ||
                jobs > maxJobs) {
                error = "Numero di ricerche contemporanee non valido: \"" + value + "\" (da 1 a " +
                        std::to_string(maxJobs) + ")";
                return false;
            }
            p.ConcurrentSearches = jobs;
        } else if (name == "--optimise-analyses") {
            p.OptimiseAnalyses = true;
        } else if (name == "--analysis-type") {
            if (!takeValue())
                return false;
            const auto& table = AnalysisTypeTable();
            const auto type = std::find_if(table.begin(), table.end(), [&](const auto& t) {
                return EqualsAsciiNoCase(t.Code, value);
            });
            if (type == table.end()) {
                std::string codes;
                for (const TAnalysisType& t : table) {
                    codes += (codes.empty() ? "" : ", ") + t.Code;
                }
                error = "Tipo di analisi sconosciuto: \"" + value + "\" (" + codes + ")";
                return false;
            }
            // Stores the position in the table, not the code, so the numbers are meaningful only
            // with the order of AnalysisTypeTable.
            p.AnalysisTypes.insert(static_cast<int>(type - table.begin()));
        } else if (name == "--csv") {
            if (!takeValue())
                return false;
            // An empty CsvFile stands for no CSV at all, so "--csv=" would otherwise turn the
            // export off without a word.
            if (value.empty()) {
                error = "Manca il nome del file dell'opzione --csv";
                return false;
            }
            command.CsvFile = value;
        } else if (name == "-q" || name == "--quiet") {
            command.Quiet = true;
        } else if (name == "-s" || name == "--no-messages") {
            command.NoMessages = true;
        } else if (name == "-0" || name == "--null") {
            command.NullTerminated = true;
        } else if (name == "-n" || name == "--show-place") {
            command.ShowPlace = true;
        } else if (name == "--color" || name == "--colour") {
            // Without a value, as grep: colours on a terminal.
            const std::string when = hasInlineValue ? value : "auto";
            // The value counts only when joined with "=". In "--color always", "always" is a
            // positional argument, and the colouring stays automatic.
            if (when == "auto" || when == "tty" || when == "if-tty") {
                command.Color = TColorWhen::Auto;
            } else if (when == "always" || when == "yes" || when == "force") {
                command.Color = TColorWhen::Always;
            } else if (when == "never" || when == "no" || when == "none") {
                command.Color = TColorWhen::Never;
            } else {
                error = "Valore non valido per " + name + ": \"" + when +
                        "\" (auto, always o never)";
                return false;
            }
        } else if (name == "--json") {
            command.Json = true;
        } else if (name == "-V" || name == "--version") {
            command.ShowVersion = true;
        } else if (name == "--ocr") {
            p.ReadScans = true;
        } else if (name == "-z" || name == "--archives") {
            // Only noted here: the extensions it adds to are not known until the walk is over, as
            // an -e may still follow.
            archives = true;
        } else if (name == "--no-cache") {
            command.NoCache = true;
        } else if (name == "--clear-cache") {
            command.ClearCache = true;
        } else {
            error = "Opzione sconosciuta: " + name;
            return false;
        }
    }
    // Help, version and emptying the cache alone need no text or directories, so they leave before
    // the checks and with the search fields incomplete. Wrong options have already been refused in
    // the loop, even next to -h. With any positional argument, --clear-cache goes on to be checked
    // as a search.
    if (command.ShowHelp || command.ShowVersion || (command.ClearCache && positional.empty())) {
        return true;
    }
    // Lines of JSON mixed with CSV could be read as neither. A CSV that goes to a named file may
    // be combined with --json.
    if (command.Json && command.CsvFile == "-") {
        error = "Le opzioni --json e --csv - scrivono entrambe sullo standard output";
        return false;
    }
    // Whole words are a rule of the phrase, as in the window (which greys the
    // box out in the other modes): said, not dropped in silence.
    if (p.WholeWordsOnly && !p.StandardSearch) {
        // Reached whichever of -w and -m was typed first, since both are settled by now.
        error =
            "L'opzione -w (solo parole intere) vale solo per la frase (-m phrase), non con -m " +
            std::string(p.AllWords ? "all" : "any");
        return false;
    }
    // The types filter only while the optimisation is on, as in the window;
    // giving them without it would be ignored in silence.
    if (!p.AnalysisTypes.empty() && !p.OptimiseAnalyses) {
        error = "L'opzione --analysis-type vale solo con --optimise-analyses";
        return false;
    }
    // The least is one text and one directory. Only the number is checked here; whether their
    // contents will do is left to ValidateSearch.
    if (positional.size() < 2) {
        error = "Indicare il testo da cercare e le directory";
        return false;
    }
    p.SearchText = positional[0];
    // Several directories: as many arguments, or one ";" list, or both.
    for (std::size_t i = 1; i < positional.size(); ++i) {
        // Arguments that are lists already need no splitting: "/a" and "/b;/c" become "/a;/b;/c".
        p.StartDirectories += (i > 1 ? ";" : "") + positional[i];
    }
    // Any -e replaces the defaults instead of adding to them.
    p.ValidExtensions = extensions.empty() ? defaultExtensions : extensions;
    // -z: the archives too, and in them the documents of the other extensions.
    if (archives) {
        for (const std::string& extension : ArchiveExtensions()) {
            // An archive extension already present, for example from -e, is not added twice.
            if (std::find(p.ValidExtensions.begin(), p.ValidExtensions.end(), extension) ==
                p.ValidExtensions.end()) {
                p.ValidExtensions.push_back(extension);
            }
        }
    }
    // Last, because it needs the directories, text and extensions put together above. It also
    // overwrites error, which is therefore empty on success.
    error = ValidateSearch(p);
    return error.empty();
}

namespace {

// The part of the help that lists the document kinds and their extensions.
std::string DocumentKindsHelp() {
    std::string out = "Tipi di documento ed estensioni:\n";
    for (const TDocumentKind& kind : DocumentKinds()) {
        // The names in a column, as the options above.
        std::string line = std::string("  ") + kind.Name;
        // Text starts at column 23, the same as in the option list of SearchCommandHelp. With its
        // indent of two, a name of 20 characters makes 22 and gets one blank; one of 21 fills all
        // 23, so the extensions move to a new line to stay apart from it.
        line = line.size() < 23 ? line + std::string(23 - line.size(), ' ')
                                : line + "\n" + std::string(23, ' ');
        for (std::size_t i = 0; i < kind.Extensions.size(); ++i) {
            line += (i > 0 ? " " : "") + kind.Extensions[i];
        }
        // Kinds that depend on an external program say so, with its name.
        if (kind.Program != nullptr) {
            line += std::string(" (se ") + kind.Program + " è presente)";
        }
        out += line + "\n";
    }
    return out;
}

}  // namespace

// Joins fixed text with the kinds from DocumentKindsHelp, which follow their table by themselves.
// The options do not: one added or changed in ParseSearchCommand must be changed here by hand. In
// the raw literals, line breaks and blanks are printed as they stand, so the alignment of the
// source is that of the output.
std::string SearchCommandHelp(const std::string& programName) {
    return "Uso: " + programName + R"( [opzioni] TESTO DIR[;DIR...] [DIR...]

Elenca i documenti delle directory (e delle sottodirectory) che contengono TESTO:
file OpenDocument, Word, Excel e PowerPoint (.docx, .xlsx, .pptx), PDF (con
poppler), Word ed Excel 97-2003, RTF, EPUB, pagine web, posta elettronica e file
di testo; con -e anche caselle di posta, immagini (con --ocr) e altri testi
(vedi sotto). Più
directory si indicano come più argomenti o separate da ";"; "~/" all'inizio è
la cartella personale.
Le opzioni brevi si combinano e prendono il valore attaccato (-cw, -j4, -etxt).

Opzioni:
  -p, --pattern MOD    modello del nome senza estensione (predefinito *)
  -e, --ext EST        un'estensione da cercare, ripetibile (predefinite: quelle dei
                       tipi di documento qui sotto, tranne caselle di posta, immagini e
                       altri testi)
  -m, --mode MODO      phrase (frase intera, predefinito) | all (tutte le parole)
                       | any (almeno una parola)
  -c, --case-sensitive distingue maiuscole e minuscole
  -a, --ignore-accents ignora gli accenti e gli altri segni sulle lettere
                       ("citta" trova "Città", "fine" trova "ﬁne" con la legatura)
  -w, --whole-words    solo parole intere (solo nella ricerca della frase: con
                       -m all o -m any è rifiutata)
      --no-fold        non riduce spazi e tabulazioni ripetuti (né legge gli spazi
                       unificatori come spazi e l'apostrofo ’ come ')
      --no-recursive   non scende nelle sottodirectory
  -j, --jobs N         ricerche contemporanee (predefinito 2 x processori, al massimo 4 x)
      --optimise-analyses  nell'archivio delle analisi cerca ogni documento solo
                       nella versione di rilascio maggiore
      --analysis-type TIPO con --optimise-analyses, cerca nell'archivio solo i tipi
                       di analisi indicati, ripetibile (DEF_REQ, FUNZ, STRUTT,
                       TECH/PROG, TECH/COPY, TECH/GEN, TECH/DB, ATTIV, NOTE;
                       predefiniti: tutti)
      --csv FILE       scrive i documenti trovati in FILE in formato CSV, come
                       l'esportazione della finestra ("-": sullo standard output,
                       al posto dei percorsi)
      --ocr            legge le scansioni: riconosce le parole delle pagine dei PDF
                       che sono immagini senza testo e delle immagini (-e png, -e jpg,
                       -e tif) con Tesseract, qualche secondo per pagina; senza,
                       un PDF non trovato con pagine così è tra quelli illeggibili
                       ("PDF senza testo: forse una scansione")
  -z, --archives       cerca anche negli archivi (.zip, .tar, .tar.gz, .tgz, .tar.bz2,
                       .tar.xz, .tar.zst, .7z; .gz, .bz2, .xz, .zst di un documento solo):
                       ogni documento dell'archivio con un'estensione cercata (e un
                       archivio dentro l'archivio, fino a 3 livelli) è letto come
                       il suo tipo; un documento trovato è scritto come
                       ARCHIVIO//NOME (per esempio gare.zip//offerta/prezzi.pdf;
                       con --json "path" è l'archivio e "member" il nome)
      --no-cache       legge di nuovo ogni documento, senza usare né aggiornare la
                       cache dei testi estratti
      --clear-cache    svuota la cache dei testi estratti (da sola: e basta)
  -q, --quiet          nessuna indicazione di avanzamento né riepilogo finale
  -s, --no-messages    non scrive i documenti che non si possono leggere
                       (l'esito resta 2)
  -0, --null           termina ogni percorso trovato con un byte NUL invece che
                       con un a capo (per i nomi che contengono un a capo)
  -n, --show-place     per ogni documento trovato scrive PERCORSO:LUOGO: CONTESTO,
                       dove LUOGO è p12 (pagina di un PDF), l40 (riga di un testo),
                       §3 (paragrafo), [Vendite] (foglio), d2 (diapositiva),
                       m4[Oggetto] (messaggio), a[nome.pdf] (allegato) o
                       niente, e CONTESTO circa 100 caratteri intorno al testo
      --color[=QUANDO] colora le righe di -n come grep: auto (predefinito: solo su
                       un terminale), always o never
      --json           scrive un oggetto JSON per riga (JSON Lines): uno per ogni
                       documento trovato ("type":"found": path, member con -z,
                       kind, size, modified, place, snippet con start e length
                       in byte), uno
                       per ogni documento illeggibile ("unreadable": path, reason)
                       e per ultimo il riepilogo ("summary": listed, found,
                       unreadable, duration_ms, interrupted); un percorso che non
                       è UTF-8 ha anche "path_base64" con i suoi byte
  -V, --version        la versione del programma
  -h, --help           questo aiuto
      --               fine delle opzioni: il testo può iniziare con "-"

)" + DocumentKindsHelp() +
           R"(
I documenti trovati vanno sullo standard output, uno per riga, nell'ordine in cui
sono trovati; quelli che non si possono leggere sullo standard error. Su un
terminale la ricerca finisce con il riepilogo della finestra sullo standard error
("Files trovati: N su T  -  Durata: ...").
Il testo estratto dai documenti resta in ~/.cache/quelvano ($XDG_CACHE_HOME/quelvano):
una nuova ricerca legge solo i documenti nuovi o cambiati.
Esito, come per grep: 0 se almeno un documento è stato trovato, 1 se nessuno,
2 in caso di problemi (la ricerca non è potuta partire, una directory non esiste o
non è leggibile, un documento non si è potuto leggere, i risultati non si sono
potuti scrivere), 130 se interrotta (Ctrl+C, SIGTERM, SIGHUP o SIGQUIT; un
secondo segnale termina subito).
)";
}

// Gives CsvText the titles and cells of all the columns, together with the positions of those that
// are shown. Titles and cells must keep the same column order, because the positions in shown
// refer to both.
std::string FoundDocumentsCsv(const std::vector<TResultRow>& found) {
    std::vector<std::string> titles;
    std::vector<int> shown;
    for (const TResultColumn& column : ResultColumns()) {
        if (std::string_view(column.WidthCode) != "0") {
            // Taken before the title is added, so the size is the position of this column. Width
            // codes "10", "0", "20" would give shown = 0, 2.
            shown.push_back(static_cast<int>(titles.size()));
        }
        titles.emplace_back(column.Title);
    }
    std::vector<std::vector<std::string>> rows;
    rows.reserve(found.size());
    for (const TResultRow& row : found) {
        const auto cells = ResultRowCells(row);
        // One row for each document, in the order received; nothing is sorted here.
        rows.emplace_back(cells.begin(), cells.end());
    }
    return CsvText(titles, rows, shown);
}

}  // namespace quelvano

// Pure helpers of the search run: checking the typed fields and turning them
// into what the enumerator takes, and the texts of the summary.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "SearchRecords.h"

namespace quelvano {

// "/a/b;/a;/c/" -> "/a/;/c/;": every directory ends in "/", the list is sorted
// ignoring ASCII case (byte order breaking ties), byte-equal duplicates and
// directories lying inside another listed one are left out, and every entry is
// followed by ";". Pieces are taken as typed, except that a leading "~/" (or a
// piece "~") is the home folder; an empty piece before the last ";" is kept
// (and names no directory).
std::string NormaliseStartDirectories(std::string_view text);
// The same as a list of entries, each ending in "/". A run of pieces that
// names an existing folder as a whole ("/srv/a;b") is one entry; pieces are
// compared as the absolute folders they name ("." and the current folder's
// path are one), and written as typed.
std::vector<std::string> StartDirectoryList(std::string_view text);
// The text with every relative piece written as the absolute folder it names
// from the current folder now ("sub" -> "/home/anna/sub"), the others as typed.
std::string AbsoluteStartDirectories(std::string_view text);

// The start directories that cannot be searched, each with why: "directory
// inesistente" (missing, or not a directory) or "non leggibile"; also those
// lying inside another one, which the list leaves out. A regular file is no
// problem: it is searched as the document it is.
struct TStartDirectoryProblem {
    std::string Path;  // as normalised, without the final "/"
    std::string Reason;
};
std::vector<TStartDirectoryProblem> StartDirectoryProblems(std::string_view startDirectories);
inline constexpr const char* kUnreadable = "non leggibile";
// Why a folder below a start directory cannot be opened or listed: "non
// leggibile (<the system's reason>)", the system's reason left out for error 0.
std::string UnreadableDirectoryReason(int error);
// The error line of a folder: "\"<path>\": <reason>".
std::string FolderProblemLine(const std::string& path, const std::string& reason);

// Why the file-name pattern cannot be used with these extensions (a "[" never
// closed, say), quoting the pattern as typed; empty when it can.
std::string NamePatternProblem(const std::vector<std::string>& extensions,
                               std::string_view namePattern);

// For each ticked extension in order: pattern + extension + ";".
std::string BuildFileMasks(const std::vector<std::string>& tickedExtensions,
                           std::string_view namePattern);

// The fields of a search checked before it starts, in the order they are
// checked: no start directory, no text, a "." in the name pattern, no
// extension. Both the window and the command line ask this one question.
enum class TSearchField { sfNone, sfStartDirectories, sfSearchText, sfNamePattern, sfExtensions };
TSearchField FirstInvalidField(const TSearchParams& params);
inline constexpr const char* kExtensionInPatternText =
    "Non è possibile indicare l'estensione.\nTogliere il carattere \".\"";

// A duration in Italian words, parts of value 0 left out: 65,120 ms reads
// "1 minuto, 5 secondi, 120 millesimi"; 0 gives the empty text. Days are
// written with two digits and only their first two count.
std::string DurationText(std::int64_t milliseconds, bool withSeconds = true,
                         bool withThousandths = true);

// The line that ends a run, in the window's status bar and on the command
// line's terminal: "Files trovati: N su T  -  Durata: ...", after "Ricerca
// interrotta dall'utente  -  " when the run was interrupted. total is the run
// core's Total().
std::string RunSummaryText(bool interrupted, std::int64_t found, const std::string& total,
                           std::int64_t milliseconds);

}  // namespace quelvano

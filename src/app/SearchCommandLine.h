// The options of quelvano-search, read into what a search run needs.
#pragma once

#include <string>
#include <vector>

#include "SearchRecords.h"

namespace quelvano {

// When -n colours its lines, as grep's --color.
enum class TColorWhen { Auto, Always, Never };

struct TSearchCommand {
    TSearchParams Params;  // search text, directories, pattern, extensions, options
    bool Quiet = false;
    // Where the found documents go as CSV, like the window's export ("-":
    // standard output, instead of the paths); empty for none.
    std::string CsvFile;
    bool ShowHelp = false;
    bool NoMessages = false;      // -s: no error line for unreadable documents
    bool NullTerminated = false;  // -0: found paths end with NUL, not a line feed
    bool ShowPlace = false;       // -n: "path:PLACE: snippet" instead of the path
    TColorWhen Color = TColorWhen::Auto;  // auto: only on a terminal
    bool Json = false;            // --json: one JSON object per line for every outcome
    bool ShowVersion = false;
    bool NoCache = false;     // every text extracted afresh, the cache left alone
    bool ClearCache = false;  // the cache emptied first (alone: nothing else)
};

// Reads the arguments (without the program name). defaultExtensions are used
// when no -e is given; maxJobs bounds -j. On an error returns false and sets
// error to the Italian message for the user.
bool ParseSearchCommand(const std::vector<std::string>& arguments,
                        const std::vector<std::string>& defaultExtensions, int defaultJobs,
                        int maxJobs, TSearchCommand& command, std::string& error);

// The same checks, in the same order, as the window makes before a search:
// directory, text, a "." in the pattern, at least one extension. Returns the
// message of the first that fails, or empty text.
std::string ValidateSearch(const TSearchParams& params);

std::string SearchCommandHelp(const std::string& programName);

// The CSV text of the found documents, in the order given: the same bytes as
// the window's export of a grid holding them in that order.
std::string FoundDocumentsCsv(const std::vector<TResultRow>& found);

}  // namespace quelvano

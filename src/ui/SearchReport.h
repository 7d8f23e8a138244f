// The head of the search report: the fields and options of the search as the
// window showed them, then the status text and three empty lines. The results
// table follows it (the column helper's text rendering).
#pragma once

#include <string>
#include <vector>

namespace quelvano {

struct TSearchReportFields {
    // Captions and texts of the three fields.
    std::string DirectoriesCaption, Directories;
    std::string PatternCaption, Pattern;
    std::string TextCaption, Text;
    // Captions of the ticked options, in the window's order: subdirectories,
    // letter case, accents, the match mode, the analysis optimisation.
    std::vector<std::string> TickedOptions;
    // Repository mode only: the analysis filter's caption and the ticked types.
    std::string AnalysisCaption;
    std::vector<std::string> TickedAnalysisTypes;
    std::vector<std::string> TickedExtensions;
    std::string StatusText;
};

std::vector<std::string> SearchReportHead(const TSearchReportFields& fields);

}  // namespace quelvano

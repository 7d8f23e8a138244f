/*
 * Builds the report's opening lines from captions and values already collected, in a fixed order;
 * lists with nothing ticked add no line.
 */
#include "SearchReport.h"

namespace quelvano {

std::vector<std::string> SearchReportHead(const TSearchReportFields& f) {
    // The blanks put the three values, and the first extension, at character 24.
    std::vector<std::string> lines = {
        f.DirectoriesCaption + " " + f.Directories,
        f.PatternCaption + "  " + f.Pattern,
        f.TextCaption + "    " + f.Text,
    };
    lines.insert(lines.end(), f.TickedOptions.begin(), f.TickedOptions.end());
    for (const std::string& type : f.TickedAnalysisTypes) {
        lines.push_back(f.AnalysisCaption + " " + type);
    }
    // Without this test an empty list would leave a bare label. The label has 22 characters and
    // the loop adds a blank, hence column 24.
    if (!f.TickedExtensions.empty()) {
        std::string line = "Estensioni valide:    ";
        for (const std::string& extension : f.TickedExtensions) {
            line += " " + extension;
        }
        lines.push_back(line);
    }
    lines.push_back(f.StatusText);
    lines.insert(lines.end(), 3, std::string());
    return lines;
}

}  // namespace quelvano

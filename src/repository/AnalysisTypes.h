// The analysis repository's fixed names: its root prefix and the table of
// analysis types with the folder code that marks each of them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quelvano {

// Compared against upper-cased paths, so it matches in any letter case.
inline constexpr std::string_view kRepositoryRootPrefix = "R:\\APP\\";

struct TAnalysisType {
    std::string Description;  // the check-group item
    std::string Code;         // folder name(s) in the repository, upper case
};
const std::vector<TAnalysisType>& AnalysisTypeTable();

// Whether the start-directory text names the repository (anywhere, any case).
bool NamesRepository(std::string_view startDirectories);

}  // namespace quelvano

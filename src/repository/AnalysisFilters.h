// The options of repository mode: which documents are analysis documents and
// of which version, the optimisation that keeps only the highest release of
// each analysis document, and the per-file filter by analysis type.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SearchRecords.h"
#include "SearchRunCore.h"

namespace quelvano {

// "<root>APPLICATION/VERSION/analisi/ANALYSIS/..." in any letter case; the
// three names in upper case.
struct TAnalysisPath {
    std::string Application;
    std::string Version;
    std::string Analysis;
};
// Nothing when the path is not an analysis document.
std::optional<TAnalysisPath> SplitAnalysisPath(std::string_view path);

// Eight characters "NN.NN.NN" of three numbers; not when the first two groups
// are equal and the first is 20 or more (such folders are not releases).
bool IsReleaseVersion(std::string_view version);

// "APPLICATION;ANALYSIS;FILE NAME", upper case: what the versions of one
// analysis document share.
std::string VersionKey(const TAnalysisPath& analysis, std::string_view path);

// Keeps, of the analysis documents sharing a version key, only the one whose
// path sorts last, and drops those in folders that are no release version.
// Other entries stay; nothing is reordered.
void OptimiseAnalysisVersions(TRunFileList& list);

// What the per-file filter reads: the window's controls as they are when a
// file is dispatched, or the command line's options.
struct TAnalysisFilterState {
    bool OptimiseAnalyses = false;
    // By position in AnalysisTypeTable(); only the types listed here filter.
    std::vector<bool> TickedTypes;
    bool RepositoryMode = false;
    std::string OldDocumentsPrefix;  // upper case; empty: none
};

// With the optimisation on, a type not ticked rejects a repository path that
// holds "/CODE/" of that type (any letter case).
bool AnalysisTypeAllowed(std::string_view path, std::size_t type,
                         const TAnalysisFilterState& state);
// Whether the run hands the file to a worker: the type filter (optimisation
// on, repository paths only), then, in repository mode, the old-documents
// archive.
bool PassesAnalysisFilters(std::string_view path, const TAnalysisFilterState& state);

// The options of a search typed on the command line: the types given are the
// ticked ones, all when none is given.
TAnalysisFilterState AnalysisFilterStateOf(const TSearchParams& params);

// The repository options of one run: the exclusions in repository mode, the
// optimisation once after the listing when the options read then ask for it,
// and the filter for each file, on the options read when the file's turn
// comes (readState gives the optimisation and the types; repository mode and
// the archive prefix of this process are filled in here).
void ApplyRepositoryOptions(TSearchRunCore& run, bool repositoryMode,
                            std::function<TAnalysisFilterState()> readState);

// The folder names every run leaves out in repository mode: the fixed one and
// the installation's second one (when set).
std::vector<std::string> RepositoryExclusions();
// The installation's old-documents archive prefix, upper case (empty: none).
std::string OldDocumentsPrefix();

}  // namespace quelvano

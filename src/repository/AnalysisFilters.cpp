/*
 * Recognises analysis documents by their path, thins a run's list to the highest release of each,
 * and filters single files by type and archive. SplitPieces() is the common parser; the key built
 * from its pieces leaves the version out, so that versions of one document meet.
 * ApplyRepositoryOptions() ties this to a run: exclusions are added at once, while ThinList and
 * PassesFilter are stored as callbacks that read the options again when called. Comparisons ignore
 * ASCII letter case, mostly by bringing both sides to upper case.
 */
#include "AnalysisFilters.h"

#include <algorithm>
#include <cstdint>

#include "AnalysisTypes.h"
#include "AsciiText.h"
#include "InstallationSettings.h"

namespace quelvano {

namespace {

// The pieces of an analysis path as views into it, in its own letter case.
struct TAnalysisPieces {
    // Valid only while the text of the path they were cut from lives.
    std::string_view Application, Version, Analysis;
};

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsAsciiNoCase(text.substr(0, prefix.size()), prefix);
}

bool SplitPieces(std::string_view path, TAnalysisPieces& pieces) {
    if (!StartsWithNoCase(path, kRepositoryRootPrefix)) {
        return false;
    }
    std::string_view rest = path.substr(kRepositoryRootPrefix.size());
    std::string_view parts[4];
    // Each of the four parts must be closed by a slash, so a file lying directly in the "analisi"
    // folder is refused. After the root, "app/01.02.00/analisi/x/Doc.txt" gives app, 01.02.00,
    // analisi and x.
    for (std::string_view& part : parts) {
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) {
            return false;
        }
        part = rest.substr(0, slash);
        rest.remove_prefix(slash + 1);
    }
    if (!EqualsAsciiNoCase(parts[2], "analisi")) {
        return false;
    }
    pieces = {parts[0], parts[1], parts[3]};
    return true;
}

void AppendUpper(std::string& out, std::string_view text) {
    for (const char c : text) {
        out.push_back(UpperAscii(c));
    }
}

void BuildKey(std::string& key, const TAnalysisPieces& pieces, std::string_view path) {
    // Clearing keeps the capacity, so a caller that passes the same string again and again seldom
    // allocates.
    key.clear();
    AppendUpper(key, pieces.Application);
    key.push_back(';');
    AppendUpper(key, pieces.Analysis);
    key.push_back(';');
    // Folders between the analysis and the file do not enter the key:
    // "app/01.02.00/analisi/x/sub/Doc.txt" after the root gives "APP;X;DOC.TXT", the same as
    // without "sub".
    const std::size_t slash = path.rfind('/');
    AppendUpper(key, slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

std::optional<TAnalysisPath> SplitAnalysisPath(std::string_view path) {
    TAnalysisPieces pieces;
    if (!SplitPieces(path, pieces)) {
        return std::nullopt;
    }
    return TAnalysisPath{UpperAsciiCopy(pieces.Application), UpperAsciiCopy(pieces.Version),
                         UpperAsciiCopy(pieces.Analysis)};
}

bool IsReleaseVersion(std::string_view version) {
    if (version.size() != 8 || version[2] != '.' || version[5] != '.') {
        return false;
    }
    int groups[3];
    for (int g = 0; g < 3; ++g) {
        // The groups start at characters 0, 3 and 6. "20.20.00" is refused below, while "19.19.00"
        // and "20.21.00" pass.
        const char high = version[static_cast<std::size_t>(g * 3)];
        const char low = version[static_cast<std::size_t>(g * 3 + 1)];
        if (high < '0' || high > '9' || low < '0' || low > '9') {
            return false;
        }
        groups[g] = (high - '0') * 10 + (low - '0');
    }
    // Folders like "20.20.00" hold work in progress, not a release.
    return !(groups[0] == groups[1] && groups[0] >= 20);
}

std::string VersionKey(const TAnalysisPath& analysis, std::string_view path) {
    std::string key;
    BuildKey(key, {analysis.Application, analysis.Version, analysis.Analysis}, path);
    return key;
}

void OptimiseAnalysisVersions(TRunFileList& list) {
    // For each version key the entry with the highest position survives: the
    // one in the highest release folder (they are fixed-width texts, and the
    // list is sorted by path). A first pass, in memory order, writes every
    // key into one arena; a second finds equal keys through an open-addressing
    // table, fetching slots and keys a few records ahead so that a million
    // paths cost little more than reading them.
    struct Record {
        std::size_t Hash;
        std::uint32_t KeyOffset, KeyLength, Position;
    };
    std::vector<Record> records;
    std::string arena;
    // Indexed by position in the list, not by the order of the visit.
    std::vector<char> drop(list.Count(), 0);
    bool any = false;
    std::string key;
    list.VisitInAddedOrder([&](std::size_t position, const std::string& path) {
        TAnalysisPieces pieces;
        // Returns without a mark or a record, so entries that are not analysis documents stay in
        // the list.
        if (!SplitPieces(path, pieces)) {
            return;
        }
        if (!IsReleaseVersion(pieces.Version)) {
            drop[position] = any = true;
            return;
        }
        BuildKey(key, pieces, path);
        records.push_back(
            {std::hash<std::string_view>{}(key), static_cast<std::uint32_t>(arena.size()),
             static_cast<std::uint32_t>(key.size()), static_cast<std::uint32_t>(position)});
        arena += key;
    });

    constexpr std::uint32_t kEmpty = ~std::uint32_t{0};
    std::size_t size = 1024;
    // Keeps the table at most half full, so the probing below always reaches an empty slot. The
    // size stays a power of two, which the mask relies on: 600 records need 1200 slots and get
    // 2048.
    while (size < records.size() * 2) {
        size *= 2;
    }
    std::vector<std::uint32_t> slots(size, kEmpty);  // a record's index
    const std::size_t mask = size - 1;
    // Three fetches ahead: the slot, the record it holds, that record's key.
    constexpr std::size_t kAhead = 8;
    const auto heldAhead = [&](std::size_t r) {
        // The slot may still be filled before the loop reaches record r. That costs a missed
        // prefetch at most, as the result is used for nothing else.
        return r < records.size() ? slots[records[r].Hash & mask] : kEmpty;
    };
    for (std::size_t r = 0; r < records.size(); ++r) {
        // The distances are 24, 16 and 8 records: by the time a record's key is fetched, its slot
        // and the record held there should have arrived.
        if (r + 3 * kAhead < records.size()) {
            __builtin_prefetch(&slots[records[r + 3 * kAhead].Hash & mask]);
        }
        if (const std::uint32_t held = heldAhead(r + 2 * kAhead); held != kEmpty) {
            __builtin_prefetch(&records[held]);
        }
        if (const std::uint32_t held = heldAhead(r + kAhead); held != kEmpty) {
            __builtin_prefetch(arena.data() + records[held].KeyOffset);
        }
        const Record& record = records[r];
        const std::string_view wanted(arena.data() + record.KeyOffset, record.KeyLength);
        std::size_t at = record.Hash & mask;
        while (true) {
            const std::uint32_t held = slots[at];
            if (held == kEmpty) {
                slots[at] = static_cast<std::uint32_t>(r);
                break;
            }
            Record& other = records[held];
            // The hash settles most mismatches without touching the arena; the texts must still be
            // compared, since different keys can share a hash.
            if (other.Hash == record.Hash &&
                std::string_view(arena.data() + other.KeyOffset, other.KeyLength) == wanted) {
                // The same document in another version: the lower one goes.
                drop[std::min(other.Position, record.Position)] = any = true;
                // Records come in the order of the visit, not by position, so the slot has to
                // remember the highest one seen. Positions 5, 9 and 7 of one key drop 5, then 7,
                // and 9 stays.
                other.Position = std::max(other.Position, record.Position);
                break;
            }
            // Taken by another key: the next slot is tried, going round from the last to the
            // first.
            at = (at + 1) & mask;
        }
    }
    if (any) {
        list.RemoveMarked(drop);
    }
}

namespace {

// The type test on a path already in upper case.
bool TypeAllowedInUpper(std::string_view upperPath, std::size_t type,
                        const TAnalysisFilterState& state) {
    // A type beyond the end of TickedTypes counts as not ticked and goes on to the path test; one
    // beyond the table has no code and is allowed.
    if (type < state.TickedTypes.size() && state.TickedTypes[type]) {
        return true;
    }
    const std::vector<TAnalysisType>& table = AnalysisTypeTable();
    if (type >= table.size()) {
        return true;
    }
    const std::string_view code = table[type].Code;
    // "/CODE/" anywhere in the path.
    for (std::size_t at = upperPath.find(code); at != std::string_view::npos;
         at = upperPath.find(code, at + 1)) {
        // The code must fill a whole folder name. With the code "AB", the path "/ABC/AB/" fails
        // the test at its first match and is rejected at the second, which is why the search goes
        // on from at + 1.
        if (at > 0 && upperPath[at - 1] == '/' && at + code.size() < upperPath.size() &&
            upperPath[at + code.size()] == '/') {
            return false;
        }
    }
    return true;
}

}  // namespace

bool AnalysisTypeAllowed(std::string_view path, std::size_t type,
                         const TAnalysisFilterState& state) {
    // Converts the path on each call; PassesAnalysisFilters() does so once for all its types.
    return TypeAllowedInUpper(UpperAsciiCopy(path), type, state);
}

bool PassesAnalysisFilters(std::string_view path, const TAnalysisFilterState& state) {
    bool result = true;
    if (state.OptimiseAnalyses && StartsWithNoCase(path, kRepositoryRootPrefix)) {
        // Outside repository mode the window has no types, so none filters.
        const std::string upper = UpperAsciiCopy(path);
        for (std::size_t i = 0; result && i < state.TickedTypes.size(); ++i) {
            result = TypeAllowedInUpper(upper, i, state);
        }
    }
    // Applies whether or not the optimisation is on. An empty prefix would match any path, so it
    // has to be ruled out first.
    if (result && state.RepositoryMode && !state.OldDocumentsPrefix.empty() &&
        StartsWithNoCase(path, state.OldDocumentsPrefix)) {
        result = false;
    }
    return result;
}

TAnalysisFilterState AnalysisFilterStateOf(const TSearchParams& params) {
    // Repository mode and the archive prefix keep their defaults here; the filter set up by
    // ApplyRepositoryOptions() fills them in.
    TAnalysisFilterState state;
    state.OptimiseAnalyses = params.OptimiseAnalyses;
    for (std::size_t i = 0; i < AnalysisTypeTable().size(); ++i) {
        state.TickedTypes.push_back(params.AnalysisTypes.empty() ||
                                    params.AnalysisTypes.count(static_cast<int>(i)) != 0);
    }
    return state;
}

void ApplyRepositoryOptions(TSearchRunCore& run, bool repositoryMode,
                            std::function<TAnalysisFilterState()> readState) {
    if (repositoryMode) {
        for (std::string& name : RepositoryExclusions()) {
            run.ExtraExclusions.push_back(std::move(name));
        }
    }
    // The callbacks hold their own copies of readState, so they can be called after this function
    // has returned. Whatever readState refers to must still be alive then.
    run.ThinList = [readState](TRunFileList& list) {
        if (readState().OptimiseAnalyses) {
            OptimiseAnalysisVersions(list);
        }
    };
    // Repository mode and the archive stay as they are for the whole run.
    run.PassesFilter = [readState, repositoryMode,
                        prefix = OldDocumentsPrefix()](const std::string& path) {
        TAnalysisFilterState state = readState();
        // Replaces whatever readState gave for these two fields.
        state.RepositoryMode = repositoryMode;
        state.OldDocumentsPrefix = prefix;
        return PassesAnalysisFilters(path, state);
    };
}

std::vector<std::string> RepositoryExclusions() {
    std::vector<std::string> names = {"doc_prima_macro_compilatori_nuovi"};
    // The second name is optional, and an empty setting adds no entry to the list.
    if (std::string second = InstallationSettings().Text("repository_excluded_folder");
        !second.empty()) {
        names.push_back(std::move(second));
    }
    return names;
}

std::string OldDocumentsPrefix() {
    return UpperAsciiCopy(InstallationSettings().Text("repository_old_documents_prefix"));
}

}  // namespace quelvano

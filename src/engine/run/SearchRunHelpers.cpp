/*
 * Turns the text typed for a search into start directories and file masks, reports what is wrong
 * with them, and words the closing summary. Directory text is first cut by FolderPieces.
 * StartPieces then expands, keys, sorts and thins the pieces for both StartDirectoryList and
 * StartDirectoryProblems, while AbsoluteStartDirectories works straight from FolderPieces and so
 * keeps order and repeats. Nothing is stored between calls, but HOME, the current folder and the
 * folders on disk are consulted each time, so the same text can give another result later.
 */
#include "SearchRunHelpers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "AsciiText.h"
#include "Environment.h"
#include "FileMask.h"
#include "PathNames.h"

namespace quelvano {

namespace {

// Only a lone "~" or a leading "~/" is expanded: with home "/home/anna", "~/docs" becomes
// "/home/anna/docs", while "~bob" stays as typed. With an empty home nothing changes.
std::string WithHome(std::string piece, const std::string& home) {
    if (!home.empty() && (piece == "~" || piece.rfind("~/", 0) == 0)) {
        piece.replace(0, 1, home);
    }
    return piece;
}

// The pieces of a ";" list, where a run of pieces that names an existing
// folder as a whole ("/srv/a;b") is one piece: ";" parts only what no folder's
// name explains. The longest such run is taken.
std::vector<std::string> FolderPieces(std::string_view text, const std::string& home) {
    // SplitText yields one empty piece even for empty text, so the result here has at least one
    // element; AbsoluteStartDirectories relies on that.
    const std::vector<std::string_view> typed = SplitText(text, ';');
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < typed.size();) {
        std::size_t last = i;
        std::string joined(typed[i]);
        // The loop goes on after both a hit and a miss, since a longer run may still name a
        // folder. With "/srv/a;b;/c" and an existing folder "/srv/a;b", last stops at 1 and the
        // pieces are "/srv/a;b" and "/c". A piece standing alone is taken without looking at the
        // disk.
        for (std::size_t j = i + 1; j < typed.size(); ++j) {
            joined.append(";").append(typed[j]);
            if (IsDirectory(WithHome(joined, home))) {
                last = j;
            }
        }
        std::string piece(typed[i]);
        for (std::size_t j = i + 1; j <= last; ++j) {
            piece.append(";").append(typed[j]);
        }
        pieces.push_back(std::move(piece));
        i = last + 1;
    }
    return pieces;
}

// Comparisons use Key and output uses Text, so a relative piece stays relative in the list. Both
// are empty for an empty piece.
struct TPiece {
    std::string Text;  // as typed, "~" expanded, ending in "/"
    std::string Key;   // the absolute folder it names, ending in "/"
};

// Every start directory of the text once, sorted by the folder it names.
std::vector<TPiece> StartPieces(std::string_view text) {
    const std::string home = EnvironmentValue("HOME");
    std::vector<std::string> typed = FolderPieces(text, home);
    // Just one trailing empty piece goes: "" gives no pieces, "/a;" gives one, and ";" still
    // leaves one empty piece.
    if (!typed.empty() && typed.back().empty()) {
        typed.pop_back();  // after the last ";" only a non-empty piece counts
    }
    std::vector<TPiece> pieces;
    for (std::string& t : typed) {
        std::string piece = WithHome(std::move(t), home);
        if (!piece.empty() && piece.back() != '/') {
            piece.push_back('/');
        }
        std::string key = piece.empty() ? std::string() : AbsoluteFolderKey(piece) + "/";
        pieces.push_back({std::move(piece), std::move(key)});
    }
    // Equal keys must become neighbours, because std::unique compares adjacent elements only;
    // stability leaves them in typed order, which decides the spelling that survives.
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const TPiece& a, const TPiece& b) { return PathLess(a.Key, b.Key); });
    // The same folder written twice ("." and the current folder's path) is
    // one: the first written, in the sorted order, stays.
    pieces.erase(std::unique(pieces.begin(), pieces.end(),
                             [](const TPiece& a, const TPiece& b) { return a.Key == b.Key; }),
                 pieces.end());
    return pieces;
}

}  // namespace

std::vector<std::string> StartDirectoryList(std::string_view text) {
    const std::vector<TPiece> pieces = StartPieces(text);
    // An entry lying inside another one is dropped (keys end in "/", so a
    // prefix is a parent directory). Every entry is checked against every
    // other, because entries differing in case can sort between a parent and
    // its child.
    std::vector<std::string> kept;
    for (const TPiece& entry : pieces) {
        // An empty key is skipped because it would be a prefix of every entry, and the strict size
        // test stops an entry from matching itself. The final "/" makes "/a/" contain "/a/b/" but
        // not "/ab/".
        const bool inside = std::any_of(pieces.begin(), pieces.end(), [&](const TPiece& p) {
            return !p.Key.empty() && p.Key.size() < entry.Key.size() &&
                   entry.Key.compare(0, p.Key.size(), p.Key) == 0;
        });
        if (!inside) {
            kept.push_back(entry.Text);
        }
    }
    return kept;
}

std::string NormaliseStartDirectories(std::string_view text) {
    std::string out;
    for (const std::string& entry : StartDirectoryList(text)) {
        out.append(entry).push_back(';');
    }
    return out;
}

std::string AbsoluteStartDirectories(std::string_view text) {
    const std::string home = EnvironmentValue("HOME");
    std::string out;
    for (const std::string& piece : FolderPieces(text, home)) {
        const std::string expanded = WithHome(piece, home);
        // Empty and absolute pieces are copied from piece, not expanded, so a "~" that expands to
        // an absolute path remains a "~" in the result.
        if (expanded.empty() || expanded.front() == '/') {
            out.append(piece).push_back(';');
            continue;
        }
        const std::string absolute = ResolveDots(AbsolutePath(expanded));
        // An empty path is written as "/", since an empty piece would name no directory.
        out.append(absolute.empty() ? "/" : absolute).push_back(';');
    }
    // Drops the ";" after the last piece, so the text has as many separators as before and empty
    // text stays empty.
    out.pop_back();
    return out;
}

std::vector<TStartDirectoryProblem> StartDirectoryProblems(std::string_view startDirectories) {
    std::vector<TStartDirectoryProblem> problems;
    for (const TPiece& piece : StartPieces(startDirectories)) {
        if (piece.Text.empty()) {
            continue;
        }
        std::string path(piece.Text);
        // With a final "/" stat fails on a regular file, which would then be reported as missing.
        // The root "/" keeps its only character.
        if (path.size() > 1 && path.back() == '/') {
            path.pop_back();
        }
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            continue;  // a document named for itself is searched
        }
        if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            problems.push_back({path, "directory inesistente"});
        } else if (::access(path.c_str(), R_OK | X_OK) != 0) {
            // Listing a folder needs read permission and reaching its entries needs search
            // permission, so lacking either one is reported.
            problems.push_back({path, kUnreadable});
        }
    }
    return problems;
}

std::string UnreadableDirectoryReason(int error) {
    std::string reason = kUnreadable;
    if (error != 0) {
        reason += " (" + std::generic_category().message(error) + ")";
    }
    return reason;
}

std::string FolderProblemLine(const std::string& path, const std::string& reason) {
    return "\"" + path + "\": " + reason;
}

std::string NamePatternProblem(const std::vector<std::string>& extensions,
                               std::string_view namePattern) {
    try {
        // Constructing the list is the whole check; the object is discarded. Without extensions
        // the mask text is empty and the pattern goes untested, a case FirstInvalidField reports
        // as sfExtensions.
        TFileMaskList check(BuildFileMasks(extensions, namePattern));
    } catch (const TMaskError&) {
        return "Modello del nome dei file non valido: \"" + std::string(namePattern) +
               "\" (insieme di caratteri tra parentesi quadre non chiuso o errato)";
    }
    return {};
}

std::string BuildFileMasks(const std::vector<std::string>& tickedExtensions,
                           std::string_view namePattern) {
    std::string out;
    for (const std::string& extension : tickedExtensions) {
        // No dot is added between the two: "rep*" with ".pdf" and ".txt" gives
        // "rep*.pdf;rep*.txt;".
        out.append(namePattern).append(extension).push_back(';');
    }
    return out;
}

}  // namespace quelvano

namespace quelvano {

// The first failing test decides, so the order of the tests is the order in which a user meets the
// problems. Directories are only tested for being given at all; their state on disk is left to
// StartDirectoryProblems.
TSearchField FirstInvalidField(const TSearchParams& params) {
    if (params.StartDirectories.empty()) {
        return TSearchField::sfStartDirectories;
    }
    if (params.SearchText.empty()) {
        return TSearchField::sfSearchText;
    }
    if (params.NamePattern.find('.') != std::string::npos) {
        return TSearchField::sfNamePattern;
    }
    if (params.ValidExtensions.empty()) {
        return TSearchField::sfExtensions;
    }
    return TSearchField::sfNone;
}

std::string DurationText(std::int64_t milliseconds, bool withSeconds, bool withThousandths) {
    if (milliseconds < 0) {
        milliseconds = -milliseconds;
    }
    struct Part {
        std::string Digits;
        const char* One;
        const char* Many;
    };
    std::vector<Part> parts;
    const std::int64_t days = milliseconds / 86'400'000;
    // For 90,061,001 ms, days is 1 and rest 3,661,001, which yields hour 1, minute 61 % 60 = 1,
    // second 3661 % 60 = 1 and thousandth 1. Hours need no modulus, as rest is under one day.
    const std::int64_t rest = milliseconds % 86'400'000;
    const auto twoDigits = [](std::int64_t value) {
        std::string digits = std::to_string(value);
        return digits.size() < 2 ? "0" + digits : digits;
    };
    if (days >= 1) {
        parts.push_back({twoDigits(days).substr(0, 2), "giorno", "giorni"});
    }
    parts.push_back({twoDigits(rest / 3'600'000), "ora", "ore"});
    parts.push_back({twoDigits(rest / 60'000 % 60), "minuto", "minuti"});
    if (withSeconds) {
        parts.push_back({twoDigits(rest / 1000 % 60), "secondo", "secondi"});
    }
    if (withThousandths) {
        std::string digits = std::to_string(rest % 1000);
        // The remainder has one to three digits, so the subtraction cannot wrap below zero.
        parts.push_back({std::string(3 - digits.size(), '0') + digits, "millesimo", "millesimi"});
    }
    std::string text;
    for (Part& part : parts) {
        // Undoes the zero padding: "001" becomes "1" and takes the singular, "010" becomes "10"
        // and takes the plural.
        const std::size_t first = part.Digits.find_first_not_of('0');
        if (first == std::string::npos) {
            continue;  // a part of value 0
        }
        const std::string digits = part.Digits.substr(first);
        if (!text.empty()) {
            text += ", ";
        }
        text += digits + " " + (digits == "1" ? part.One : part.Many);
    }
    return text;
}

std::string RunSummaryText(bool interrupted, std::int64_t found, const std::string& total,
                           std::int64_t milliseconds) {
    // total is inserted as given, while found is formatted here. A run of 0 ms leaves nothing
    // after "Durata: ", because DurationText returns empty text.
    return std::string(interrupted ? "Ricerca interrotta dall'utente  -  " : "") +
           "Files trovati: " + FormatThousands(found) + " su " + total +
           "  -  Durata: " + DurationText(milliseconds);
}

}  // namespace quelvano

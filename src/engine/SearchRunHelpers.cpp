#include "SearchRunHelpers.h"

#include <algorithm>

#include "AsciiText.h"

namespace quelvano {

std::string NormaliseStartDirectories(std::string_view text) {
    std::vector<std::string_view> typed = SplitText(text, ';');
    if (typed.back().empty()) {
        typed.pop_back();  // after the last ";" only a non-empty piece counts
    }
    std::vector<std::string> pieces;
    for (const std::string_view t : typed) {
        std::string piece(t);
        if (!piece.empty() && piece.back() != '/') {
            piece.push_back('/');
        }
        pieces.push_back(std::move(piece));
    }
    std::sort(pieces.begin(), pieces.end(), PathLess);
    pieces.erase(std::unique(pieces.begin(), pieces.end()), pieces.end());

    // An entry lying inside another one is dropped (entries end in "/", so a
    // prefix is a parent directory). Every entry is checked against every
    // other, because entries differing in case can sort between a parent and
    // its child.
    std::vector<std::string> kept;
    for (const std::string& entry : pieces) {
        const bool inside = std::any_of(pieces.begin(), pieces.end(), [&](const std::string& p) {
            return !p.empty() && p.size() < entry.size() && entry.compare(0, p.size(), p) == 0;
        });
        if (!inside) {
            kept.push_back(entry);
        }
    }
    std::string out;
    for (const std::string& entry : kept) {
        out.append(entry).push_back(';');
    }
    return out;
}

std::string BuildFileMasks(const std::vector<std::string>& tickedExtensions,
                           std::string_view namePattern) {
    std::string out;
    for (const std::string& extension : tickedExtensions) {
        out.append(namePattern).append(extension).push_back(';');
    }
    return out;
}

}  // namespace quelvano

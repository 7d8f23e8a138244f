#include "SearchRunHelpers.h"

#include <algorithm>

#include "AsciiText.h"

namespace quelvano {

std::string NormaliseStartDirectories(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        const bool lastPiece = end == std::string_view::npos;
        if (lastPiece) {
            end = text.size();
        }
        std::string piece(text.substr(start, end - start));
        if (!lastPiece || !piece.empty()) {
            if (!piece.empty() && piece.back() != '/') {
                piece.push_back('/');
            }
            pieces.push_back(std::move(piece));
        }
        start = end + 1;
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

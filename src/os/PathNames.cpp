/*
 * Asks the file system what is at a path, and cuts or rewrites path text. Only the stat tests and
 * AbsolutePath, and through it AbsoluteFolderKey, consult the system; the rest work on characters
 * alone, so they also take paths that do not exist and do not follow links. AbsoluteFolderKey
 * makes the path absolute before resolving dots, which gives "docs/../docs/" and "docs" the same
 * key.
 */
#include "PathNames.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace quelvano {

bool PathExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string_view FileNameOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A list with n colons gives n + 1 entries: "a::b" gives "a", "" and "b", and empty text gives one
// empty entry.
std::vector<std::string_view> ColonListEntries(std::string_view list) {
    std::vector<std::string_view> entries;
    std::size_t from = 0;
    while (true) {
        const std::size_t colon = list.find(':', from);
        entries.push_back(
            list.substr(from, colon == std::string_view::npos ? list.npos : colon - from));
        if (colon == std::string_view::npos) {
            return entries;
        }
        from = colon + 1;
    }
}

std::string FileNameWithoutExtension(std::string_view path) {
    const std::string_view name = FileNameOf(path);
    // Without a dot rfind gives npos and the name stays whole; searching the name, not the path,
    // keeps the dot of "/d.x/file" out of it.
    return std::string(name.substr(0, name.rfind('.')));
}

std::string AbsolutePath(const std::string& path) {
    // Empty text stays empty instead of becoming the working directory.
    if (path.empty() || path.front() == '/') {
        return path;
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

// Resolves "." and ".." components textually; the result has no trailing "/".
std::string ResolveDots(std::string_view piece) {
    const bool absolute = !piece.empty() && piece.front() == '/';
    std::vector<std::string_view> parts;
    std::vector<std::string_view> written;
    for (std::size_t at = 0; at <= piece.size();) {
        const std::size_t end = std::min(piece.find('/', at), piece.size());
        written.push_back(piece.substr(at, end - at));
        at = end + 1;
    }
    for (const std::string_view part : written) {
        if (part == "..") {
            // "a/../../b" gives "../b": the first ".." removes "a", the second finds nothing to
            // remove and is kept. After a leading "/" it is dropped, so "/a/../../b" gives "/b".
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(part);
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
    }
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0 || absolute) {
            out.push_back('/');
        }
        out.append(parts[i]);
    }
    if (out.empty() && !absolute) {
        out.push_back('.');
    }
    return out;
}

std::string AbsoluteFolderKey(std::string_view piece) {
    return ResolveDots(AbsolutePath(std::string(piece)));
}

}  // namespace quelvano

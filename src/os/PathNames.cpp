#include "PathNames.h"

#include <sys/stat.h>

#include <filesystem>

namespace quelvano {

bool PathExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string_view FileNameOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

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
    return std::string(name.substr(0, name.rfind('.')));
}

std::string AbsolutePath(const std::string& path) {
    if (path.empty() || path.front() == '/') {
        return path;
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

}  // namespace quelvano

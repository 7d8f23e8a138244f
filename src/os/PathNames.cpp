#include "PathNames.h"

#include <sys/stat.h>

namespace quelvano {

bool PathExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string_view FileNameOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string FileNameWithoutExtension(std::string_view path) {
    const std::string_view name = FileNameOf(path);
    return std::string(name.substr(0, name.rfind('.')));
}

}  // namespace quelvano

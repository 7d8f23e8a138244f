/*
 * Holds a cache's folder and files to one rule: they belong to the effective user and give group
 * and others no permission bits. Both functions look with lstat, so a link is judged as itself and
 * not as what it names. An unfit file is removed, while an unfit folder is either repaired or
 * refused with a reason.
 */
#include "CacheFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace quelvano {

bool OursOrRemoved(const std::string& path, struct stat& st) {
    static const uid_t user = ::geteuid();
    if (::lstat(path.c_str(), &st) != 0) {
        return false;
    }
    // A second hard link would leave the file reachable under another name, so the count must be
    // 1. Mode 0600 passes; 0640 leaves 0040 under the mask.
    if (S_ISREG(st.st_mode) && st.st_uid == user && st.st_nlink == 1 && (st.st_mode & 0077) == 0) {
        return true;
    }
    ::unlink(path.c_str());
    return false;
}

std::string MakePrivateFolder(std::string& folder,
                              const std::function<void(const std::string&)>& emptyIt) {
    std::error_code error;
    // An error here is not reported by itself: without the parent, the mkdir below fails and gives
    // the reason.
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), error);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::string("non si può creare: ") + std::strerror(errno);
    }
    const uid_t user = ::geteuid();
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0) {
        return std::strerror(errno);
    }
    if (S_ISLNK(st.st_mode)) {
        if (st.st_uid != user) {
            return "è un collegamento di un altro utente";
        }
        char* target = ::realpath(folder.c_str(), nullptr);
        if (target == nullptr) {
            return "è un collegamento a una cartella che non c'è";
        }
        const std::string resolved = target;
        std::free(target);
        if (::lstat(resolved.c_str(), &st) != 0) {
            return "è un collegamento a una cartella che non c'è";
        }
        if (S_ISDIR(st.st_mode) && st.st_uid != user) {
            return "è un collegamento a una cartella di un altro utente";
        }
        // From here on st and folder both describe the link's target, and the caller's string
        // changes with them.
        folder = resolved;
    }
    if (!S_ISDIR(st.st_mode)) {
        return "non è una cartella";
    }
    if (st.st_uid != user) {
        return "appartiene a un altro utente";
    }
    if ((st.st_mode & 0077) == 0) {
        return {};
    }
    // Reached only for a directory of this user with bits such as 0755. If chmod then fails, the
    // contents are already gone.
    emptyIt(folder);
    if (::chmod(folder.c_str(), 0700) != 0) {
        return std::string("non si può rendere privata: ") + std::strerror(errno);
    }
    return {};
}

}  // namespace quelvano

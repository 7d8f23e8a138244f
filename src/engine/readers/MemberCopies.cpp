/*
 * Gives a member of an archive a file on disk, at a path built of the private folder, the process
 * id, a counter and the member's bare name. Opening splits the path, makes and checks the three
 * folders from the outside in, then streams the member into a new file. The process id in the path
 * ties the functions together: a run removes its own folder by it, and a later start uses it to
 * tell which folders belong to processes that are gone.
 */
#include "MemberCopies.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "ArchiveText.h"
#include "PathNames.h"
#include "ReadableFile.h"
#include "StartupValues.h"

namespace quelvano {

namespace {

constexpr const char* kUnsafeFolder = "la cartella privata dei documenti estratti non è sicura";

// A folder of ours alone: made if missing; refused when it is a link, not a
// folder, somebody else's, or open to others.
bool PrivateFolder(const std::string& folder, std::string& why) {
    // A folder that is already there is no error here, since later copies of a run find the outer
    // two made; the checks below then decide.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        why = std::string(kUnsafeFolder) + " (" + folder + ": " + std::strerror(errno) + ")";
        return false;
    }
    struct stat status;
    // lstat looks at a link itself, not at its target. Any bit for group or others refuses the
    // folder: 0755 & 077 leaves 055, 0700 leaves 0.
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::getuid() || (status.st_mode & 077) != 0) {
        why = std::string(kUnsafeFolder) + " (" + folder + ")";
        return false;
    }
    return true;
}

std::string OwnFolder() {
    return MemberCopiesFolder() + "/" + std::to_string(::getpid());
}

// The name the copy takes: the member's own, without the folders it had.
std::string CopyName(const std::string& member) {
    // The last separator counts, for archives within archives: "b.zip//c/d.txt" leaves "c/d.txt",
    // and so "d.txt".
    const std::size_t separator = member.rfind(kMemberSeparator);
    std::string name(FileNameOf(separator == std::string::npos
                                    ? std::string_view(member)
                                    : std::string_view(member).substr(separator + 2)));
    // These names would make the path mean the folder itself or its parent, not a file in it.
    if (name.empty() || name == "." || name == "..") {
        name = "documento";
    }
    return name;
}

void RemoveQuietly(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

}  // namespace

std::string MemberCopiesFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime == '/') {
        return std::string(runtime) + "/quelvano-membri";
    }
    std::string temp = TempDirectory().empty() ? std::string("/tmp/") : TempDirectory();
    return temp + "quelvano-membri-" + std::to_string(::getuid());
}

bool CopyMemberForOpening(const std::string& path, std::string& extracted, std::string& why) {
    std::string archive;
    std::string member;
    if (!SplitMemberPath(path, archive, member)) {
        why = "archivio non più presente";
        return false;
    }
    // A folder of its own for each copy: two members of one name never meet.
    static std::atomic<unsigned> copies{0};
    const std::string own = OwnFolder();
    const std::string folder = own + "/" + std::to_string(++copies);
    // Outer folder first: mkdir makes one level only, and the first refusal stops the rest with
    // its why kept.
    if (!PrivateFolder(MemberCopiesFolder(), why) || !PrivateFolder(own, why) ||
        !PrivateFolder(folder, why)) {
        return false;
    }
    extracted = folder + "/" + CopyName(member);
    const int fd =
        ::open(extracted.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    const bool had = ExtractMember(
        archive, member, [fd](std::string_view piece) { return WriteAllTo(fd, piece); }, why);
    // A write error may show only at close, so it fails the copy too; after a failed extraction
    // the earlier why stands.
    if (::close(fd) != 0 && had) {
        why = std::strerror(errno);
        ::unlink(extracted.c_str());
        return false;
    }
    if (!had) {
        ::unlink(extracted.c_str());
        return false;
    }
    return true;
}

void RemoveOwnMemberCopies() {
    RemoveQuietly(OwnFolder());
}

void RemoveLeftMemberCopies() {
    std::error_code error;
    const std::string folder = MemberCopiesFolder();
    struct stat status;
    // Only in a folder that is ours.
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::getuid()) {
        return;
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename();
        char* end = nullptr;
        // The whole name must be a positive number: "12ab" stops at "a" and is skipped. Signal 0
        // sends nothing, and only ESRCH proves the process gone; EPERM means it exists.
        const long pid = std::strtol(name.c_str(), &end, 10);
        // A run that still runs keeps its copies open.
        if (end != nullptr && *end == '\0' && pid > 0 &&
            (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)) {
            RemoveQuietly(entry.path());
        }
    }
}

}  // namespace quelvano

/*
 * Lists the files in a set of start folders: the walker reads each directory and reports its
 * entries, while TNewCercaFile filters them by mask and exclusion, fills the file list and sends
 * the notifications. Execute first reduces the start folders to those needed, then walks them in
 * turn. A folder's entries are reported before its subdirectories are entered. DirectoryEntered
 * has to come before the reports on a subdirectory's contents, because it sets directoryIncluded_,
 * which the later calls read. A stop request is noticed inside these calls and handed to the
 * walker through StopWalk.
 */
#include "KetivoCercaFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "AsciiText.h"
#include "PathNames.h"

namespace quelvano {

namespace {

TMyDirInfoClass InfoFromStat(const struct stat& st) {
    return TMyDirInfoClass{static_cast<std::int64_t>(st.st_mtim.tv_sec),
                           static_cast<std::int64_t>(st.st_size),
                           static_cast<std::uint32_t>(st.st_mode)};
}

// A descriptor closed when it goes.
class TDescriptor {
public:
    // Takes over the descriptor; a negative one is held but not closed.
    explicit TDescriptor(int fd) : fd_(fd) {}
    ~TDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would close the same descriptor twice.
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// A listing of an open directory that leaves its descriptor open.
class TListing {
public:
    explicit TListing(int fd) {
        // closedir also closes the descriptor the listing was opened on, so the listing works on a
        // duplicate and the caller can go on using fd. The two share one read position: a second
        // listing of the same fd would begin where the first stopped.
        const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copy >= 0) {
            dir_ = ::fdopendir(copy);
            if (dir_ == nullptr) {
                // errno is saved before close can change it.
                error_ = errno;
                ::close(copy);
            }
        } else {
            error_ = errno;
        }
    }
    ~TListing() {
        if (dir_ != nullptr) {
            ::closedir(dir_);
        }
    }
    TListing(const TListing&) = delete;
    TListing& operator=(const TListing&) = delete;
    DIR* get() const { return dir_; }
    int Error() const { return error_; }

private:
    DIR* dir_ = nullptr;
    int error_ = 0;
};

}  // namespace

void TDirectoryWalker::Walk(const std::string& dir, bool descend) {
    // Once stopped, the remaining start folders of Execute's loop end here.
    if (stopped_) {
        return;
    }
    // A start directory was looked at before the run, and may be a link.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        WalkOpened(dir, fd, descend, nullptr);
        return;
    }
    // A document named where a folder was expected is searched itself, as
    // grep searches the files it is given (when its name is one wanted).
    std::string file = dir;
    // Execute adds a "/" to each start folder, and stat refuses a regular file's name that ends in
    // one. A lone "/" is kept.
    while (file.size() > 1 && file.back() == '/') {
        file.pop_back();
    }
    struct stat st;
    // errno still tells why the folder did not open, so it is tested before stat can overwrite it.
    if (errno != ENOTDIR || ::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return;
    }
    // "/a/b.txt" splits into "/a/" and "b.txt". Without a slash the parent is empty, so parent and
    // name joined always give the path back.
    const std::size_t slash = file.rfind('/');
    const std::string parent = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
    const std::string name = file.substr(parent.size());
    if (WantsFile(name)) {
        FileFound(parent, name, InfoFromStat(st));
    }
}

// Takes over opened and closes it on every way out. dir must end in "/", since names are appended
// to it directly. expected is null for a start folder, which is then not compared with anything.
void TDirectoryWalker::WalkOpened(const std::string& dir, int opened, bool descend,
                                  const TIdentity* expected) {
    const TDescriptor fd(opened);
    if (struct stat self;
        expected != nullptr && (::fstat(fd.get(), &self) != 0 || self.st_dev != expected->Device ||
                                self.st_ino != expected->Inode)) {
        return;  // replaced since the listing (by another folder, say): not ours to walk
    }
    // Subdirectories are collected here and entered after the block below has closed the listing;
    // descending from inside the loop would hold a second descriptor for each level.
    std::vector<std::pair<std::string, TIdentity>> subdirectories;
    {
        const TListing listing(fd.get());
        if (listing.get() == nullptr) {
            DirectoryUnreadable(dir, listing.Error());
            return;
        }
        while (const dirent* entry = ::readdir(listing.get())) {
            const char* name = entry->d_name;
            if (name[0] == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
                continue;
            }
            unsigned char type = entry->d_type;
            struct stat st;
            bool haveStat = false;
            // Some file systems do not tell the type in the listing, so it is asked for, without
            // following links.
            if (type == DT_UNKNOWN) {
                if (::fstatat(fd.get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    continue;
                }
                haveStat = true;
                // DT_FIFO stands here for whatever is no directory, link or regular file; no
                // branch below takes it, so devices and sockets are passed over.
                type = S_ISDIR(st.st_mode)   ? DT_DIR
                       : S_ISLNK(st.st_mode) ? DT_LNK
                       : S_ISREG(st.st_mode) ? DT_REG
                                             : DT_FIFO;
            }
            if (type == DT_LNK) {
                // What counts is the target: a directory or a regular file.
                if (::fstatat(fd.get(), name, &st, 0) != 0) {
                    continue;  // dangling
                }
                if (S_ISDIR(st.st_mode)) {
                    // A link to a folder further up would otherwise send the walk round in
                    // circles.
                    DirectoryFound(dir, name);  // counted, never entered
                } else if (S_ISREG(st.st_mode) && WantsFile(name)) {
                    FileFound(dir, name, InfoFromStat(st));
                }
            } else if (type == DT_DIR) {
                DirectoryFound(dir, name);
                // Device and inode are needed for the comparison made after opening, so the entry
                // is looked up even when the listing gave its type. The type is tested again
                // because the entry may have changed in between.
                if (descend &&
                    (haveStat || ::fstatat(fd.get(), name, &st, AT_SYMLINK_NOFOLLOW) == 0) &&
                    S_ISDIR(st.st_mode)) {
                    subdirectories.emplace_back(name,
                                                TIdentity{static_cast<std::uint64_t>(st.st_dev),
                                                          static_cast<std::uint64_t>(st.st_ino)});
                }
            } else if (type == DT_REG && WantsFile(name)) {
                // Without StatFiles a file whose type is known costs no further system call; it is
                // reported with time 0 and size -1, which marks the size as not read.
                if (!haveStat && !StatFiles) {
                    FileFound(dir, name, TMyDirInfoClass{0, -1, S_IFREG});
                } else if (haveStat || ::fstatat(fd.get(), name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                    if (S_ISREG(st.st_mode)) {
                        FileFound(dir, name, InfoFromStat(st));
                    }
                }
            }
            // A stop raised by a report on this entry also gives up the subdirectories collected
            // so far.
            if (stopped_) {
                return;
            }
        }
    }
    // Each subdirectory is opened through this one's descriptor, so that no
    // depth of folders makes a path too long to open; one descriptor is held
    // for each level being walked.
    for (const auto& [name, identity] : subdirectories) {
        const bool wanted = DirectoryEntered(dir, name);
        if (stopped_) {
            return;
        }
        if (!wanted) {
            continue;
        }
        // O_NOFOLLOW makes the opening fail when the name has become a link since the listing.
        const int child =
            ::openat(fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) {
            // One that went away (or became a link or a file) meanwhile is no error.
            if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP) {
                DirectoryUnreadable(dir + name + "/", errno);
            }
            continue;
        }
        // The child's descriptor passes to this call, which closes it before the next subdirectory
        // is opened.
        WalkOpened(dir + name + "/", child, descend, &identity);
    }
}

TNewCercaFile::TNewCercaFile() : Exclusions{".Trash-1000*"} {}

// Only a "*" at the end is a wildcard; elsewhere it is an ordinary character, and case counts.
// ".Trash-1000*" excludes ".Trash-1000" and ".Trash-1000-old"; a lone "*" excludes every name.
bool TNewCercaFile::Excluded(std::string_view name) const {
    for (const std::string& x : Exclusions) {
        const bool prefix = !x.empty() && x.back() == '*';
        const std::string_view wanted = std::string_view(x).substr(0, x.size() - (prefix ? 1 : 0));
        if (prefix ? name.substr(0, wanted.size()) == wanted : name == wanted) {
            return true;
        }
    }
    return false;
}

namespace {

// The "/" test keeps "/a/bc" from counting as inside "/a/b". outer must come without a slash at
// its end.
bool LiesInside(const std::string& inner, const std::string& outer) {
    return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
           inner[outer.size()] == '/';
}

}  // namespace

std::vector<std::string> TNewCercaFile::StartDirectories(const std::vector<std::string>& searchPath,
                                                         bool includeSubdirectories) {
    // Compared as the absolute folders they name ("." and the current
    // folder's own path are one folder), walked as written.
    struct TTaken {
        std::string Key, Dir;
    };
    std::vector<TTaken> taken;
    for (const std::string& piece : searchPath) {
        if (piece.empty()) {
            continue;
        }
        std::string dir = ResolveDots(piece);
        std::string key = AbsoluteFolderKey(piece);
        bool drop = false;
        for (const TTaken& t : taken) {
            // The first of two equal folders is kept. With subdirectories, "/a" followed by "/a/b"
            // leaves "/a", whose walk reaches the other; without them both stay.
            if (t.Key == key || (includeSubdirectories && LiesInside(key, t.Key))) {
                drop = true;
                break;
            }
        }
        if (drop) {
            continue;
        }
        if (includeSubdirectories) {
            // The opposite order: "/a/b" taken first goes when "/a" arrives, or its files would be
            // listed twice.
            std::erase_if(taken, [&](const TTaken& t) { return LiesInside(t.Key, key); });
        }
        taken.push_back({std::move(key), std::move(dir)});
    }
    std::vector<std::string> out;
    for (TTaken& t : taken) {
        out.push_back(std::move(t.Dir));
    }
    return out;
}

std::vector<std::string> TNewCercaFile::StartDirectories(std::string_view searchPath,
                                                         bool includeSubdirectories) {
    std::vector<std::string> pieces;
    for (const std::string_view piece : SplitText(searchPath, ';')) {
        pieces.emplace_back(piece);
    }
    return StartDirectories(pieces, includeSubdirectories);
}

void TNewCercaFile::Execute() {
    // all_of is true for an empty list, so having no start folder ends the run here as well.
    if (std::all_of(SearchPath.begin(), SearchPath.end(),
                    [](const std::string& dir) { return TrimBlanksAndControls(dir).empty(); }) ||
        TrimBlanksAndControls(Masks).empty()) {
        return;
    }
    ResetWalk();
    lastRefresh_ = Now();
    directoryCounter_ = 0;
    // A malformed mask raises TMaskError here, before any folder is walked.
    maskList_ = TFileMaskList(Masks);
    for (const std::string& dir : StartDirectories(SearchPath, IncludeSubdirectories)) {
        // DirectoryEntered is not called for a start folder, and the walk before may have ended on
        // an excluded one, leaving the flag false.
        directoryIncluded_ = true;
        Walk(dir + "/", IncludeSubdirectories);
    }
}

// Returns whether the walker should open the folder; a false answer skips everything below it.
bool TNewCercaFile::DirectoryEntered(const std::string& dir, std::string_view name) {
    if (StopRequested) {
        StopWalk();
        return false;
    }
    std::string path = dir;
    path.append(name);
    // Excluded when any folder of its path is.
    directoryIncluded_ = true;
    for (const std::string_view folder : SplitText(path, '/')) {
        if (!folder.empty() && Excluded(folder)) {
            directoryIncluded_ = false;
            break;
        }
    }
    if (directoryIncluded_ && OnProgress) {
        Notify(TProgressNotification{TProgressKind::pkDirectoryEntered, path, nullptr});
    }
    // Below an excluded folder nothing is listed: it is not walked at all.
    return !Excluded(name);
}

void TNewCercaFile::DirectoryFound(const std::string&, std::string_view) {
    if (StopRequested) {
        StopWalk();
        return;
    }
    // Only included folders raise the counter, so the clock is read at every fiftieth of them.
    if (directoryIncluded_ && ++directoryCounter_ >= 50) {
        directoryCounter_ = 0;
        CheckResponsiveness();
    }
}

// Asked before the walker looks up a regular file's details, so names that do not match cost no
// stat.
bool TNewCercaFile::WantsFile(std::string_view name) {
    if (StopRequested) {
        StopWalk();
        return false;
    }
    return directoryIncluded_ && maskList_.Matches(name);
}

void TNewCercaFile::FileFound(const std::string& dir, std::string_view name,
                              const TMyDirInfoClass& info) {
    if (StopRequested) {
        StopWalk();
        return;
    }
    if (!directoryIncluded_) {
        return;
    }
    std::string path = dir;
    path.append(name);
    if (OnProgress) {
        // The notification points to this local copy, so a receiver must not keep the pointer
        // after the call. Notifying comes before Add because path is moved into the list.
        const TMyDirInfoClass copy = info;
        Notify(TProgressNotification{TProgressKind::pkFileAdded, path, &copy});
    }
    if (FileList != nullptr) {
        FileList->Add(std::move(path), info);
    }
}

void TNewCercaFile::DirectoryUnreadable(const std::string& dir, int error) {
    if (directoryIncluded_ && OnUnreadableDirectory) {
        // The walker's folder names end in "/", which is dropped here; dir must therefore not be
        // empty.
        OnUnreadableDirectory(dir.substr(0, dir.size() - 1), error);
    }
}

void TNewCercaFile::Notify(const TProgressNotification& notification) {
    if (OnProgress) {
        OnProgress(notification);
    }
}

void TNewCercaFile::CheckResponsiveness() {
    const auto now = Now();
    // The cast drops fractions, so 1.9 seconds count as 1 and two full seconds must pass. The time
    // is renewed before the callback runs, so its own duration counts towards the next interval.
    if (std::chrono::duration_cast<std::chrono::seconds>(now - lastRefresh_).count() >= 2) {
        lastRefresh_ = now;
        if (OnProcessEvents) {
            OnProcessEvents();
        }
    }
}

}  // namespace quelvano

// The file enumerator: lists every regular file below the start directories
// whose name matches one of the masks, into the run file list.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "FileMask.h"
#include "SearchRecords.h"

namespace quelvano {

// A recursive directory walker. Each directory is handled in two passes: the
// listing pass reports every entry (directories through DirectoryFound, regular
// files through FileFound), then the descent pass enters each real
// subdirectory (DirectoryEntered, then its walk). All files of a directory are
// therefore reported before any of its subdirectories is entered. Symbolic
// links to directories are reported as directories but never entered; links
// to regular files are reported as files under the link's own path; dangling
// links, FIFOs, sockets and device nodes are not reported at all, so that no
// worker can block forever opening one of them. A subdirectory is entered
// only while it is still the directory the listing saw: one replaced by a
// link (or moved away) in between is not followed out of the tree.
class TDirectoryWalker {
public:
    virtual ~TDirectoryWalker() = default;

    // Whether the size and time of each regular file are read as it is listed.
    // Without, a file the folder says is regular is listed at once with a
    // size of -1 (a stat of every file costs more than the listing itself);
    // whoever opens it reads them then.
    bool StatFiles = true;

protected:
    // dir ends in "/"; name is the entry's name. False: the subdirectory is
    // not walked.
    virtual bool DirectoryEntered(const std::string& dir, std::string_view name) = 0;
    virtual void DirectoryFound(const std::string& dir, std::string_view name) = 0;
    // Asked before FileFound, so that files nobody wants cost no stat call.
    virtual bool WantsFile(std::string_view name) = 0;
    virtual void FileFound(const std::string& dir, std::string_view name,
                           const TMyDirInfoClass& info) = 0;
    // A subdirectory the listing saw that cannot be opened or listed itself
    // (dir ends in "/"; error is the errno): not a folder that went away
    // meanwhile.
    virtual void DirectoryUnreadable(const std::string& /*dir*/, int /*error*/) {}

    // Walks the directory dir (ending in "/") unless the walk has been stopped.
    void Walk(const std::string& dir, bool descend);
    void StopWalk() { stopped_ = true; }
    bool WalkStopped() const { return stopped_; }
    void ResetWalk() { stopped_ = false; }

private:
    struct TIdentity {
        std::uint64_t Device, Inode;
    };
    // opened: the directory dir, closed here; expected: what the parent's
    // listing saw at that name (none for a start directory, which may be a link).
    void WalkOpened(const std::string& dir, int opened, bool descend, const TIdentity* expected);

    bool stopped_ = false;
};

enum class TProgressKind { pkFileAdded, pkDirectoryEntered };

struct TProgressNotification {
    TProgressKind Kind;
    const std::string& Path;      // a directory's path has no trailing "/"
    const TMyDirInfoClass* Info;  // pkFileAdded only; valid during the call
};

class TNewCercaFile : public TDirectoryWalker {
public:
    TNewCercaFile();

    // Settings, filled before Execute.
    std::vector<std::string> SearchPath;  // start directories
    std::string Masks;       // masks separated by ";"
    bool IncludeSubdirectories = true;
    TRunFileList* FileList = nullptr;  // not owned
    // Names of folders not searched, nor anything below them: a whole name,
    // or with "*" at its end the beginning of one (".Trash-1000*").
    std::vector<std::string> Exclusions;
    std::function<void(const TProgressNotification&)> OnProgress;
    // A subdirectory that cannot be listed (path without the final "/").
    std::function<void(const std::string& path, int error)> OnUnreadableDirectory;
    // Lets the window handle its events during long walks (and so see a stop
    // request); called at most once every two seconds.
    std::function<void()> OnProcessEvents;
    std::atomic<bool> StopRequested{false};

    // Runs the whole enumeration; throws TMaskError for a malformed mask.
    void Execute();

    // The start directories in walking order, "." and ".." resolved, without a
    // trailing "/" (the root is the empty text), duplicates and, when
    // subdirectories are searched, directories inside others left out; two
    // pieces are the same directory when they name the same absolute path.
    static std::vector<std::string> StartDirectories(const std::vector<std::string>& searchPath,
                                                     bool includeSubdirectories);
    // The same of a ";" list.
    static std::vector<std::string> StartDirectories(std::string_view searchPath,
                                                     bool includeSubdirectories);

protected:
    bool DirectoryEntered(const std::string& dir, std::string_view name) override;
    void DirectoryFound(const std::string& dir, std::string_view name) override;
    bool WantsFile(std::string_view name) override;
    void FileFound(const std::string& dir, std::string_view name,
                   const TMyDirInfoClass& info) override;
    void DirectoryUnreadable(const std::string& dir, int error) override;
    virtual void Notify(const TProgressNotification& notification);
    virtual std::chrono::steady_clock::time_point Now() const {
        return std::chrono::steady_clock::now();
    }

private:
    void CheckResponsiveness();

    TFileMaskList maskList_;
    // Whether a folder name is excluded.
    bool Excluded(std::string_view name) const;
    bool directoryIncluded_ = true;
    int directoryCounter_ = 0;
    std::chrono::steady_clock::time_point lastRefresh_;
};

}  // namespace quelvano

/*
 * Writes to a temporary file in the target's own folder and renames it over the target, which is a
 * single step within one file system. TPendingFile's state is the pair fd_ and temporary_: -1
 * means nothing to close, an empty name means nothing to remove, and the destructor relies on
 * both. Write may be called repeatedly before the one Commit; SaveFileForUser first settles the
 * real path and the mode.
 */
#include "FileWriting.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

namespace quelvano {

TPendingFile::TPendingFile(const std::string& path, const TFileWriteOptions& options)
    : path_(path), options_(options) {
    // A new file under a random name beside the target, so that no other
    // process can have prepared it.
    std::random_device random;
    for (int attempt = 0; fd_ < 0 && attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x%08x", random(), random());
        temporary_ = path + suffix;
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     options.Mode);
        if (fd_ < 0 && errno != EEXIST) {
            break;
        }
    }
    // Thrown here and not through Fail: after EEXIST the name belongs to another's file, which
    // Fail would unlink.
    if (fd_ < 0) {
        throw std::system_error(errno, std::generic_category(), path);
    }
    // open lets the umask take bits away (0666 under 022 becomes 0644), so an exact mode must be
    // set afterwards.
    if (options.ExactMode && ::fchmod(fd_, options.Mode) != 0) {
        Fail(errno);
    }
}

TPendingFile::~TPendingFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
    }
}

void TPendingFile::Fail(int error) {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    ::unlink(temporary_.c_str());
    temporary_.clear();
    throw std::system_error(error, std::generic_category(), path_);
}

void TPendingFile::Write(std::string_view text) {
    if (fd_ < 0) {
        Fail(EBADF);
    }
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write of no bytes counts as EIO, or the loop could run forever.
        if (n <= 0) {
            Fail(n < 0 ? errno : EIO);
        }
        done += static_cast<std::size_t>(n);
    }
}

void TPendingFile::Commit() {
    if (fd_ < 0) {
        Fail(EBADF);
    }
    const int fd = fd_;
    // Given up before close, so that neither Fail nor the destructor closes the same number twice.
    fd_ = -1;
    if (::close(fd) != 0) {
        Fail(errno);
    }
    // rename replaces what stands at the name, a link included.
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        Fail(errno);
    }
    temporary_.clear();
}

void ReplaceFileAtomically(const std::string& path, std::string_view text,
                           const TFileWriteOptions& options) {
    TPendingFile file(path, options);
    file.Write(text);
    file.Commit();
}

TUserFileTarget UserFileTarget(const std::string& path) {
    TUserFileTarget target{path, {}};
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        // The mask drops the file type and keeps the permissions: 0100640 becomes 0640.
        target.Options = {static_cast<mode_t>(st.st_mode & 07777), true};
    }
    std::error_code error;
    // Follows links and accepts a name that does not exist yet; on an error the path stays as
    // given.
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    if (!error) {
        target.Path = resolved.string();
    }
    return target;
}

void SaveFileForUser(const std::string& path, std::string_view text) {
    const TUserFileTarget target = UserFileTarget(path);
    ReplaceFileAtomically(target.Path, text, target.Options);
}

}  // namespace quelvano

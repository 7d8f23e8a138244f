/*
 * Opens, holds and reads documents through one descriptor, whether the bytes come from a path,
 * from memory or from a source inside another file. A path is opened and its status taken in the
 * constructor. A file made by Inside() holds just a status and a source until Fd() is called,
 * which unpacks the bytes into a memfd and corrects the size, so const readers change mutable
 * members. A failed open or unpacking leaves fd_ at -1 and its cause in error_, which Problem()
 * turns into text.
 */
#include "ReadableFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <system_error>

namespace quelvano {

int OpenAnyLength(const std::string& path, int flags) {
    // PATH_MAX counts the terminating zero, so PATH_MAX - 1 bytes is the longest path that can go
    // straight to open().
    if (path.size() < PATH_MAX) {
        return ::open(path.c_str(), flags);
    }
    int folder = AT_FDCWD;
    const auto closeFolder = [&folder] {
        if (folder != AT_FDCWD) {
            // close() may overwrite errno, and the caller still needs the one openat() left.
            const int error = errno;
            ::close(folder);
            errno = error;
        }
    };
    std::size_t start = 0;
    while (path.size() - start >= PATH_MAX) {
        // The longest piece from start that ends before a "/" and fits.
        const std::size_t cut = path.rfind('/', start + PATH_MAX - 1);
        // A slash before start means that the name at start has none within reach. A slash at
        // start itself would leave an empty piece, except at the very beginning, where it is the
        // root.
        if (cut == std::string::npos || cut < start || (cut == start && start > 0)) {
            closeFolder();
            errno = ENAMETOOLONG;  // a name longer than any piece
            return -1;
        }
        const std::string piece = cut == 0 ? std::string("/") : path.substr(start, cut - start);
        // O_PATH needs no read permission on the folder, so one that may be crossed but not listed
        // still works.
        const int next = ::openat(folder, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        closeFolder();
        if (next < 0) {
            return -1;
        }
        folder = next;
        start = cut + 1;
    }
    // The caller's flags apply to this last piece alone: O_NOFOLLOW refuses a link as the final
    // name, while links among the folders before it are followed.
    const int fd = ::openat(folder, path.c_str() + start, flags);
    closeFolder();
    return fd;
}

bool WriteAllTo(int fd, std::string_view bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                // A write that returns 0 sets no errno, so one is supplied for the caller.
                errno = ENOSPC;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

TReadableFile::TReadableFile(const std::string& path, bool followLinks) {
    // With O_NONBLOCK a named pipe opens without a writer; its status then makes Regular() false,
    // and ReadAll() refuses it.
    fd_ = OpenAnyLength(path,
                        O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW));
    if (fd_ < 0) {
        error_ = errno;
    } else if (::fstat(fd_, &status_) != 0) {
        error_ = errno;
        ::close(fd_);
        fd_ = -1;
    }
}

std::unique_ptr<TReadableFile> TReadableFile::OfBytes(std::string_view bytes) {
    std::unique_ptr<TReadableFile> file(new TReadableFile);
    const auto fail = [&file] {
        // Taken before close(), which could change errno.
        file->error_ = errno;
        if (file->fd_ >= 0) {
            ::close(file->fd_);
            file->fd_ = -1;
        }
    };
    file->fd_ = ::memfd_create("document", MFD_CLOEXEC);
    if (file->fd_ < 0) {
        fail();
        return file;
    }
    if (!WriteAllTo(file->fd_, bytes)) {
        fail();
        return file;
    }
    // Writing left the offset at the end, and ReadAll() reads from the current offset.
    if (::lseek(file->fd_, 0, SEEK_SET) != 0 || ::fstat(file->fd_, &file->status_) != 0) {
        fail();
    }
    return file;
}

std::shared_ptr<TReadableFile> TReadableFile::Inside(const TReadableFile& container,
                                                     const struct stat& status,
                                                     TBytesSource bytes) {
    std::shared_ptr<TReadableFile> file(new TReadableFile);
    file->status_ = status;
    // OnDisk() of a nested container already gives the outermost file, so one pointer is enough at
    // any depth, and it is that file which must stay alive.
    file->container_ = &container.OnDisk();
    file->bytes_ = std::move(bytes);
    return file;
}

std::shared_ptr<TReadableFile> TReadableFile::Duplicate() const {
    std::shared_ptr<TReadableFile> copy(new TReadableFile);
    copy->status_ = status_;
    // Both descriptors share one file offset: ReadAll() on either moves the other, while ReadAt()
    // does not depend on it.
    copy->fd_ = fd_ >= 0 ? ::fcntl(fd_, F_DUPFD_CLOEXEC, 0) : -1;
    copy->error_ = copy->fd_ < 0 ? (fd_ >= 0 ? errno : error_) : 0;
    return copy;
}

void TReadableFile::Unpack() const {
    // Emptied before the source runs, so that it runs at most once even when it fails. The state
    // of a moved-from std::function is unspecified, hence the explicit nullptr.
    TBytesSource source = std::move(bytes_);
    bytes_ = nullptr;
    wanted_ = true;
    // Written straight into a file in memory: the bytes are never held twice.
    fd_ = ::memfd_create("document", MFD_CLOEXEC);
    struct stat had;
    if (fd_ < 0) {
        error_ = errno;
    } else if (!source(fd_)) {
        error_ = EIO;
    } else if (::lseek(fd_, 0, SEEK_SET) != 0 || ::fstat(fd_, &had) != 0) {
        error_ = errno;
    } else {
        // The size of what was had, whatever the container said.
        status_.st_size = had.st_size;
        return;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

int TReadableFile::Fd() const {
    if (bytes_) {
        Unpack();
    }
    return fd_;
}

std::string TReadableFile::Problem() const {
    if (fd_ < 0) {
        return std::generic_category().message(error_);
    }
    return Regular() ? std::string() : std::string("non è un file regolare");
}

TReadableFile::~TReadableFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

ssize_t TReadableFile::ReadAt(char* into, std::size_t size, off_t offset) const {
    if (Fd() < 0) {
        errno = error_;
        return -1;
    }
    ssize_t n;
    do {
        n = ::pread(fd_, into, size, offset);
    } while (n < 0 && errno == EINTR);
    return n;
}

bool TReadableFile::ReadAll(std::string& out) const {
    // Regular() comes first so that an entry the container does not call a regular file is not
    // unpacked. Fd() must come before the resize below, because unpacking can change st_size.
    if (!Regular() || Fd() < 0) {
        return false;
    }
    out.resize(static_cast<std::size_t>(status_.st_size));
    for (std::size_t done = 0; done < out.size();) {
        const ssize_t n = ::read(fd_, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // An end of file before the expected size counts as a failure too, with out left partly
        // filled.
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace quelvano

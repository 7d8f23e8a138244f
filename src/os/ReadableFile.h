// A file opened for reading without waiting on it: a name that has become a
// named pipe since it was listed fails at once instead of waiting for a writer.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>
#include <string_view>

namespace quelvano {

// open(2) for a path of any length: one longer than the system takes (a
// file deep in a tree) is opened a piece at a time, each piece through the
// descriptor of the folder before it. errno is set as open() sets it.
int OpenAnyLength(const std::string& path, int flags);

class TReadableFile {
public:
    // followLinks false: a link at the path is not opened (ELOOP).
    explicit TReadableFile(const std::string& path, bool followLinks = true);
    // A file of these bytes held in memory (memfd), read as any other: the
    // documents inside another (the messages of a mailbox) are handed to
    // their readers so. Error is set when it cannot be made.
    static std::unique_ptr<TReadableFile> OfBytes(std::string_view bytes);
    ~TReadableFile();
    TReadableFile(const TReadableFile&) = delete;
    TReadableFile& operator=(const TReadableFile&) = delete;

    // The descriptor, -1 when the file could not be opened (Error says why).
    int Fd() const { return fd_; }
    int Error() const { return error_; }
    // Opened, and a regular file; Status is then its status.
    bool Regular() const { return fd_ >= 0 && S_ISREG(status_.st_mode); }
    const struct stat& Status() const { return status_; }
    // The whole file into out (Regular files only); false on a read error.
    bool ReadAll(std::string& out) const;
    // pread(2) of up to size bytes at offset, again when a signal cuts it.
    ssize_t ReadAt(char* into, std::size_t size, off_t offset) const;
    // Why a file that is not Regular cannot be read, as the list of unreadable
    // documents says it: the system's text of the error ("Permission denied"),
    // or "non è un file regolare"; empty for a regular file.
    std::string Problem() const;

private:
    TReadableFile() = default;

    int fd_ = -1;
    int error_ = 0;
    struct stat status_ {};
};

}  // namespace quelvano

// A file opened for reading without waiting on it: a name that has become a
// named pipe since it was listed fails at once instead of waiting for a writer.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quelvano {

// open(2) for a path of any length: one longer than the system takes (a
// file deep in a tree) is opened a piece at a time, each piece through the
// descriptor of the folder before it. errno is set as open() sets it.
int OpenAnyLength(const std::string& path, int flags);

// write(2) of every byte, again when a signal cuts it; false (errno set) when
// the file takes no more.
bool WriteAllTo(int fd, std::string_view bytes);

class TReadableFile {
public:
    // followLinks false: a link at the path is not opened (ELOOP).
    explicit TReadableFile(const std::string& path, bool followLinks = true);
    // A file of these bytes held in memory (memfd), read as any other: the
    // documents inside another (the messages of a mailbox) are handed to
    // their readers so. Error is set when it cannot be made.
    static std::unique_ptr<TReadableFile> OfBytes(std::string_view bytes);
    // A document taken out of container (an archive's member, an e-mail's
    // attachment), whose bytes are read only when a reader first wants them:
    // a reader that answers from the text cache never has them unpacked.
    // status is what the container says of it (size, time); bytes writes
    // them into the descriptor it is given (WriteAllTo) and returns false
    // when they cannot be had, and the file then has none (Error EIO). The
    // container must outlive the file.
    using TBytesSource = std::function<bool(int fd)>;
    static std::shared_ptr<TReadableFile> Inside(const TReadableFile& container,
                                                 const struct stat& status, TBytesSource bytes);
    ~TReadableFile();
    TReadableFile(const TReadableFile&) = delete;
    TReadableFile& operator=(const TReadableFile&) = delete;

    // The descriptor, -1 when the file could not be opened (Error says why).
    int Fd() const;
    int Error() const { return error_; }
    // Opened, and a regular file; Status is then its status.
    bool Regular() const { return (fd_ >= 0 || bytes_) && S_ISREG(status_.st_mode); }
    const struct stat& Status() const { return status_; }
    // The file on disk this one is, or was taken out of (through containers
    // inside containers): what the text cache keys the document by.
    const TReadableFile& OnDisk() const { return container_ != nullptr ? *container_ : *this; }
    // Of a file Inside another: whether its bytes were asked for, and
    // whether they were then missing (nothing read of it is the document's).
    bool BytesWanted() const { return wanted_; }
    bool BytesMissing() const { return wanted_ && fd_ < 0; }
    // The same open file on a descriptor of its own (dup), for an owner that
    // may outlive this object; Error is set when it cannot be had.
    std::shared_ptr<TReadableFile> Duplicate() const;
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
    // The bytes of a file Inside another into a file in memory, once.
    void Unpack() const;

    mutable int fd_ = -1;
    mutable int error_ = 0;
    mutable struct stat status_ {};
    const TReadableFile* container_ = nullptr;  // on disk, through every container
    mutable TBytesSource bytes_;
    mutable bool wanted_ = false;
};

}  // namespace quelvano

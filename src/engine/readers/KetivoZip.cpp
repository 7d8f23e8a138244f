#include "KetivoZip.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "AsciiText.h"
#include "ReadableFile.h"

namespace quelvano {

namespace {

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// An office document that password protection (or an older program) wrapped
// in a compound file instead of a ZIP archive.
constexpr const char* kCompoundFile = "documento protetto da password o in formato Office 97-2003";

bool IsCompoundFile(int fd) {
    static constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0,
                                                    0xA1, 0xB1, 0x1A, 0xE1};
    unsigned char head[sizeof kSignature] = {};
    return ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
           std::memcmp(head, kSignature, sizeof head) == 0;
}

}  // namespace

struct TZipReader::Archive {
    std::unique_ptr<zip_t, ArchiveCloser> Handle;
    // Entry names upper-cased, each with the last entry of that name: built
    // once, so that a document of many parts is not a scan of every name per part.
    std::unordered_map<std::string, zip_uint64_t> Index;
};

TZipReader::TZipReader() = default;
TZipReader::~TZipReader() = default;

bool TZipReader::Open(const std::string& archivePath, std::string* failureReason) noexcept {
    try {
        // Opened as any document is (whatever the length of its path; a name
        // that became a named pipe fails at once), then handed to the archive.
        const TReadableFile file(archivePath);
        if (!file.Regular()) {
            if (failureReason != nullptr) {
                *failureReason = file.Problem();
            }
            return false;
        }
        return Open(file, failureReason);
    } catch (...) {
        return false;
    }
}

bool TZipReader::Open(const TReadableFile& file, std::string* failureReason) noexcept {
    try {
        int error = 0;
        auto archive = std::make_unique<Archive>();
        // The consistency check compares every entry's local header with the
        // central directory: entries that overlap, naming the same data under
        // other names (a way to inflate one bomb many times), are refused.
        const int fd = ::fcntl(file.Fd(), F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
            return false;
        }
        archive->Handle.reset(zip_fdopen(fd, ZIP_CHECKCONS, &error));
        if (!archive->Handle) {
            ::close(fd);  // still ours when the archive was refused
            if (failureReason != nullptr) {
                *failureReason = error != ZIP_ER_NOZIP      ? "archivio ZIP danneggiato"
                                 : IsCompoundFile(file.Fd()) ? kCompoundFile
                                                             : "non è un archivio ZIP";
            }
            return false;
        }
        zip_t* handle = archive->Handle.get();
        const zip_int64_t count = zip_get_num_entries(handle, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            if (const char* name =
                    zip_get_name(handle, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW)) {
                std::string key = name;
                UpperAsciiInPlace(key);
                archive->Index[std::move(key)] = static_cast<zip_uint64_t>(i);
            }
        }
        archive_ = std::move(archive);
        return true;
    } catch (...) {
        return false;
    }
}

std::vector<std::string> TZipReader::EntryNames() const {
    std::vector<std::string> names;
    if (!archive_) {
        return names;
    }
    const zip_int64_t count = zip_get_num_entries(archive_->Handle.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        if (const char* name = zip_get_name(archive_->Handle.get(), static_cast<zip_uint64_t>(i),
                                            ZIP_FL_ENC_RAW)) {
            names.emplace_back(name);
        }
    }
    return names;
}

bool TZipReader::Stream(std::string_view entryName, std::uint64_t maxSize,
                        const std::function<bool(std::string_view piece)>& sink, bool* entryMissing,
                        std::size_t pieceSize) const {
    if (entryMissing != nullptr) {
        *entryMissing = false;
    }
    if (!archive_) {
        return false;
    }
    zip_t* archive = archive_->Handle.get();
    std::string key(entryName);
    UpperAsciiInPlace(key);
    const auto found = archive_->Index.find(key);
    if (found == archive_->Index.end()) {
        if (entryMissing != nullptr) {
            *entryMissing = zip_get_num_entries(archive, 0) >= 0;
        }
        return false;
    }
    const zip_uint64_t index = found->second;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, index, 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0 ||
        st.size > maxSize) {
        return false;
    }
    std::unique_ptr<zip_file_t, EntryCloser> file(zip_fopen_index(archive, index, 0));
    if (!file) {
        return false;
    }
    // Never more than the archive declares: data that goes on past it is
    // refused rather than read, and a short entry is as corrupt.
    // Not cleared first: only what the library wrote is handed on.
    const auto bufferSize = static_cast<std::size_t>(std::min<std::uint64_t>(st.size, pieceSize));
    const std::unique_ptr<char[]> buffer(new char[std::max<std::size_t>(bufferSize, 1)]);
    std::uint64_t done = 0;
    while (done < st.size) {
        const std::uint64_t wanted = std::min<std::uint64_t>(bufferSize, st.size - done);
        const zip_int64_t n = zip_fread(file.get(), buffer.get(), wanted);
        if (n <= 0) {
            return false;  // corrupt data, CRC-32 mismatch, or shorter than declared
        }
        done += static_cast<std::uint64_t>(n);
        if (!sink(std::string_view(buffer.get(), static_cast<std::size_t>(n)))) {
            return true;
        }
    }
    // Reading on to the end lets the library check the CRC-32, and reveals
    // data beyond the declared size.
    char extra;
    return zip_fread(file.get(), &extra, 1) == 0;
}

bool ExtractZipEntry(const std::string& archivePath, std::string_view entryName,
                     std::string& destination, std::uint64_t maxSize, bool* entryMissing) noexcept {
    if (entryMissing != nullptr) {
        *entryMissing = false;
    }
    try {
        TZipReader reader;
        std::string data;
        if (!reader.Open(archivePath) || !reader.Stream(
                                             entryName, maxSize,
                                             [&](std::string_view piece) {
                                                 data.append(piece);
                                                 return true;
                                             },
                                             entryMissing)) {
            return false;
        }
        destination = std::move(data);
        return true;
    } catch (...) {
        return false;  // out of memory
    }
}

}  // namespace quelvano

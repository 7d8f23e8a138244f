#include "KetivoZip.h"

#include <zip.h>

#include <algorithm>
#include <memory>

#include "AsciiText.h"

namespace quelvano {

namespace {

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Inflates entry `index` into out, reading at most its declared size: data that
// goes on past it is refused rather than held in memory. Memory grows with the
// data actually inflated, so an archive that declares a huge entry and holds a
// small one costs little.
bool ReadEntry(zip_t* archive, zip_uint64_t index, std::uint64_t maxSize, std::string& out) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, index, 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0) {
        return false;
    }
    if (st.size > maxSize) {
        return false;
    }
    std::unique_ptr<zip_file_t, EntryCloser> file(zip_fopen_index(archive, index, 0));
    if (!file) {
        return false;
    }
    // The declared size is trusted for the first 64 MiB: the data is inflated
    // straight into place. Beyond that the text grows only with data that
    // actually arrives, so a small entry that claims to be huge costs little.
    constexpr std::uint64_t kTrusted = std::uint64_t{64} << 20;
    constexpr std::uint64_t kStep = std::uint64_t{16} << 20;
    out.assign(static_cast<std::size_t>(std::min(st.size, kTrusted)), '\0');
    std::uint64_t done = 0;
    while (true) {
        if (done == out.size() && done < st.size) {
            out.resize(static_cast<std::size_t>(std::min(st.size, done + kStep)));
        }
        if (done == st.size) {
            // Reading on to the end lets the library check the CRC-32, and
            // reveals data beyond the declared size.
            char extra;
            const zip_int64_t n = zip_fread(file.get(), &extra, 1);
            return n == 0;
        }
        const zip_int64_t n = zip_fread(file.get(), out.data() + done, out.size() - done);
        if (n <= 0) {
            return false;  // corrupt data, CRC-32 mismatch, or shorter than declared
        }
        done += static_cast<std::uint64_t>(n);
    }
}

}  // namespace

struct TZipReader::Archive {
    std::unique_ptr<zip_t, ArchiveCloser> Handle;
};

TZipReader::TZipReader() = default;
TZipReader::~TZipReader() = default;

bool TZipReader::Open(const std::string& archivePath) noexcept {
    try {
        int error = 0;
        auto archive = std::make_unique<Archive>();
        archive->Handle.reset(zip_open(archivePath.c_str(), ZIP_RDONLY, &error));
        if (!archive->Handle) {
            return false;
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

bool TZipReader::Extract(std::string_view entryName, std::string& destination,
                         std::uint64_t maxSize, bool* entryMissing) const noexcept {
    if (entryMissing != nullptr) {
        *entryMissing = false;
    }
    if (!archive_) {
        return false;
    }
    try {
        zip_t* archive = archive_->Handle.get();
        const zip_int64_t count = zip_get_num_entries(archive, 0);
        bool extracted = false;
        bool named = false;
        std::string data;
        // Of several entries of the name, the last sound one counts.
        for (zip_int64_t i = 0; i < count; ++i) {
            const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
            if (name == nullptr || !EqualsAsciiNoCase(name, entryName)) {
                continue;
            }
            named = true;
            std::string candidate;
            if (ReadEntry(archive, static_cast<zip_uint64_t>(i), maxSize, candidate)) {
                data = std::move(candidate);
                extracted = true;
            }
        }
        if (extracted) {
            destination = std::move(data);
        }
        if (entryMissing != nullptr) {
            *entryMissing = count >= 0 && !named;
        }
        return extracted;
    } catch (...) {
        return false;  // out of memory
    }
}

bool ExtractZipEntry(const std::string& archivePath, std::string_view entryName,
                     std::string& destination, std::uint64_t maxSize, bool* entryMissing) noexcept {
    if (entryMissing != nullptr) {
        *entryMissing = false;
    }
    TZipReader reader;
    return reader.Open(archivePath) &&
           reader.Extract(entryName, destination, maxSize, entryMissing);
}

}  // namespace quelvano

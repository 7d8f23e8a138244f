// Reading entries of a ZIP archive, whole or piece by piece.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quelvano {

class TReadableFile;

// Entries larger than this are refused unless the installation sets another limit.
inline constexpr std::uint64_t kDefaultZipEntryLimit = std::uint64_t{1} << 30;  // 1 GiB

// Extracts the entry whose full name equals entryName without regard to ASCII
// letter case (an entry inside a folder of the archive does not count) into
// destination, replacing its content, and returns true. Returns false, leaving
// destination alone, on every problem: archive missing or unreadable, not a ZIP
// archive, entry missing, corrupt or encrypted data, CRC-32 mismatch, or an
// entry whose size is above maxSize or whose data grows past the size the
// archive declares for it. Never throws. entryMissing, when given, tells a
// sound archive without that entry apart from every other failure.
// One archive opened for several entries (the parts of an Office Open XML
// document). Every operation reports failure instead of throwing.
class TZipReader {
public:
    TZipReader();
    ~TZipReader();
    TZipReader(const TZipReader&) = delete;
    TZipReader& operator=(const TZipReader&) = delete;

    // False when the file is not a ZIP archive (or a sound one); failureReason,
    // when given, then says which, as the list of unreadable documents says
    // it. The archive reads a descriptor of its own, at offsets: file may be
    // closed after.
    bool Open(const TReadableFile& file, std::string* failureReason = nullptr) noexcept;
    // The same of a file opened here: also false when it is missing or unreadable.
    bool Open(const std::string& archivePath, std::string* failureReason = nullptr) noexcept;
    // The names of the entries, as stored.
    std::vector<std::string> EntryNames() const;
    // Inflates the entry (the last one of that name, letter case ignored) in
    // pieces of at most pieceSize bytes and hands each to sink, which returns
    // false to stop. True when every byte was handed over and checked (size
    // and CRC-32) or sink stopped; false on the problems ExtractZipEntry
    // refuses. Memory does not grow with the entry. What sink throws goes
    // through.
    bool Stream(std::string_view entryName, std::uint64_t maxSize,
                const std::function<bool(std::string_view piece)>& sink,
                bool* entryMissing = nullptr, std::size_t pieceSize = std::size_t{1} << 20) const;

private:
    struct Archive;
    std::unique_ptr<Archive> archive_;
};

bool ExtractZipEntry(const std::string& archivePath, std::string_view entryName,
                     std::string& destination, std::uint64_t maxSize = kDefaultZipEntryLimit,
                     bool* entryMissing = nullptr) noexcept;

}  // namespace quelvano

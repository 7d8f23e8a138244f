// Builds archives for tests with libarchive's writer: ZIP (plain or with
// members encrypted), TAR (plain or compressed), 7z, and one document
// compressed alone.
#pragma once

#include <string>
#include <vector>

namespace quelvano::test {

struct ArchiveEntrySpec {
    std::string Name;
    std::string Data;
    enum class Type { File, Folder, Link, HardLink } EntryType = Type::File;
    std::string LinkTarget{};  // of a Link or a HardLink (another member's name)
    // A declared size other than the data's (a TAR header that lies); -1: the data's.
    long long DeclaredSize = -1;
};

// format: "zip", "tar", "7z", "raw" (one entry, compressed alone); filter:
// "", "gzip", "bzip2", "xz", "zstd"; passphrase: the ZIP's members encrypted
// with it (traditional PKWARE encryption). Throws on failure.
void WriteArchive(const std::string& path, const std::string& format, const std::string& filter,
                  const std::vector<ArchiveEntrySpec>& entries, const std::string& passphrase = {});

}  // namespace quelvano::test

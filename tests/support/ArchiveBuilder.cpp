/*
 * Writes one archive file from a list of entry descriptions with libarchive. The format, filter
 * and encryption have to be set before the file is opened; then each entry's header is written,
 * followed by its data, and closing completes the archive. A step that fails throws, and the
 * owning pointers release the writer and the current entry.
 */
#include "ArchiveBuilder.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <memory>
#include <stdexcept>

namespace quelvano::test {

void WriteArchive(const std::string& path, const std::string& format, const std::string& filter,
                  const std::vector<ArchiveEntrySpec>& entries, const std::string& passphrase) {
    std::unique_ptr<struct archive, int (*)(struct archive*)> writer(archive_write_new(),
                                                                     archive_write_free);
    // Warnings pass: ARCHIVE_WARN is -20, so only ARCHIVE_FAILED (-25) and ARCHIVE_FATAL (-30)
    // throw.
    const auto check = [&](int status, const char* what) {
        if (status < ARCHIVE_WARN) {
            const char* detail = archive_error_string(writer.get());
            throw std::runtime_error(std::string(what) + ": " + (detail != nullptr ? detail : ""));
        }
    };
    check(archive_write_set_format_by_name(writer.get(), format == "tar" ? "pax" : format.c_str()),
          "format");
    if (!filter.empty()) {
        check(archive_write_add_filter_by_name(writer.get(), filter.c_str()), "filter");
    }
    if (!passphrase.empty()) {
        check(archive_write_set_options(writer.get(), "zip:encryption=zipcrypt"), "encryption");
        check(archive_write_set_passphrase(writer.get(), passphrase.c_str()), "passphrase");
    }
    check(archive_write_open_filename(writer.get(), path.c_str()), "open");
    for (const ArchiveEntrySpec& spec : entries) {
        std::unique_ptr<struct archive_entry, void (*)(struct archive_entry*)> entry(
            archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname(entry.get(), spec.Name.c_str());
        // A fixed time, so that the entries don't depend on when the test runs.
        archive_entry_set_mtime(entry.get(), 1700000000, 0);
        switch (spec.EntryType) {
            case ArchiveEntrySpec::Type::File:
                archive_entry_set_filetype(entry.get(), AE_IFREG);
                archive_entry_set_perm(entry.get(), 0644);
                // Zero counts as a declared size; only a negative one falls back to the data's.
                // Five bytes of Data with DeclaredSize 100 give a header that says 100.
                archive_entry_set_size(entry.get(),
                                       spec.DeclaredSize >= 0
                                           ? spec.DeclaredSize
                                           : static_cast<la_int64_t>(spec.Data.size()));
                break;
            case ArchiveEntrySpec::Type::Folder:
                archive_entry_set_filetype(entry.get(), AE_IFDIR);
                archive_entry_set_perm(entry.get(), 0755);
                break;
            case ArchiveEntrySpec::Type::HardLink:
                // A hard link is a regular file with a link target; it gets no size, and its Data
                // is ignored below.
                archive_entry_set_filetype(entry.get(), AE_IFREG);
                archive_entry_set_perm(entry.get(), 0644);
                archive_entry_set_hardlink(entry.get(), spec.LinkTarget.c_str());
                break;
            case ArchiveEntrySpec::Type::Link:
                archive_entry_set_filetype(entry.get(), AE_IFLNK);
                archive_entry_set_perm(entry.get(), 0777);
                archive_entry_set_symlink(entry.get(), spec.LinkTarget.c_str());
                break;
        }
        check(archive_write_header(writer.get(), entry.get()), "header");
        if (spec.EntryType == ArchiveEntrySpec::Type::File && !spec.Data.empty()) {
            // The result is a byte count or a negative status. Any negative one becomes
            // ARCHIVE_FATAL, so even a warning throws here, with libarchive's own text.
            if (archive_write_data(writer.get(), spec.Data.data(), spec.Data.size()) < 0) {
                check(ARCHIVE_FATAL, "data");
            }
        }
    }
    // Closed explicitly because the end of the archive is written here, and the pointer's deleter
    // would drop a failure.
    check(archive_write_close(writer.get()), "close");
}

}  // namespace quelvano::test

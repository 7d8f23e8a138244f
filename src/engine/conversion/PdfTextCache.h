// The text that the converter extracted from each PDF document, kept between
// searches: a second search of the same folders converts nothing that has not
// changed. One file per document in a private folder of the user's cache,
// written atomically, checked before it is trusted, bounded in size.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quelvano {

// What identifies one conversion: the document as it is now, and the
// converter (an upgrade replaces its file, and with it size, time and inode).
struct TPdfCacheKey {
    std::string Path;  // absolute
    std::uint64_t Size = 0;
    std::int64_t ModifiedNs = 0;
    // The change time, which nobody can set: a document rewritten in place
    // with its old size and modification time is another document.
    std::int64_t ChangedNs = 0;
    std::uint64_t Inode = 0;
    std::uint64_t Device = 0;
    std::string Converter;  // path, size, time and inode of the converter's file

    bool operator==(const TPdfCacheKey&) const = default;
};

// The key of a document and converter as they are now; none when the
// document cannot be looked at.
std::optional<TPdfCacheKey> PdfCacheKeyFor(const std::string& document,
                                           const std::string& converter);
// The same of a document opened already, by its status (fstat).
std::optional<TPdfCacheKey> PdfCacheKeyFor(const std::string& document, const struct stat& status,
                                           const std::string& converter);

struct TCachedConversion {
    bool Converted = false;
    std::string Reason;  // why it failed
    std::string Text;    // what the converter wrote
};

class TPdfTextCache {
public:
    // The folder is created (owner only) when missing; one that others could
    // enter is emptied before it is made private. A link of the user's to a
    // folder of the user's stands for that folder.
    TPdfTextCache(std::string folder, std::uint64_t limitBytes);
    // Whether the folder is ours and nobody else's: otherwise the cache must
    // not be used, and Problem says why in the user's words.
    bool Usable() const { return usable_; }
    const std::string& Problem() const { return problem_; }

    // The stored conversion of exactly this key; none when there is none or
    // the entry is damaged, of another version of the document, or not
    // certainly ours (a link, a file of another user, with more than one
    // name, or that others may read or write).
    std::optional<TCachedConversion> Find(const TPdfCacheKey& key);
    // Stores (replacing the document's older entry), then keeps the total
    // under the limit: the least recently used entries go first, and entries
    // of documents that no longer exist before them.
    void Store(const TPdfCacheKey& key, const TCachedConversion& conversion);
    // Removes every entry.
    void Clear();
    // The first store that failed (a full disk) since the last call, as
    // "<entry>: <reason>"; empty when none did. A failed store leaves the
    // older entry as it was and nothing half-written.
    std::string TakeStoreFailure();

    const std::string& Folder() const { return folder_; }
    std::uint64_t Limit() const { return limit_; }
    // The bytes the entries take now.
    std::uint64_t SizeOnDisk() const;

    // The entry's file name: one per document and converter.
    std::string EntryPath(const TPdfCacheKey& key) const;

private:
    void KeepWithinLimit();

    std::string folder_;
    std::uint64_t limit_;
    bool usable_ = false;
    std::string problem_;
    std::mutex mutex_;
    std::optional<std::uint64_t> total_;  // counted at the first store
    std::string storeFailure_;
};

// "$XDG_CACHE_HOME/quelvano" (an absolute one), else "~/.cache/quelvano";
// empty when neither can be known.
std::string DefaultPdfCacheFolder();
// Empties the folder's entries (for a cache that is not in use too).
void ClearPdfCacheFolder(const std::string& folder);
// Empties the cache of this process, or the default folder when this process
// uses none (another copy may). Empty, or why the cache cannot be emptied (it
// is off: TPdfTextCache::Problem).
std::string ClearPdfTextCache();
// The bytes the entries of a folder take, and those of the cache that
// ClearPdfTextCache would empty.
std::uint64_t PdfCacheFolderSize(const std::string& folder);
std::uint64_t PdfTextCacheSize();

// The cache searches use, or none.
TPdfTextCache* CurrentPdfTextCache();
void SetPdfTextCache(std::unique_ptr<TPdfTextCache> cache);
// Turns the cache on as the installation settings say ("pdf_cache",
// "pdf_cache_limit"), in the default folder; off when that folder cannot be
// made private to the user, and then the answer says why (empty otherwise,
// also when the settings turn it off).
std::string EnablePdfTextCacheFromSettings();

}  // namespace quelvano

#include "PdfTextCache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "AsciiText.h"
#include "Environment.h"
#include "FileWriting.h"
#include "InstallationSettings.h"
#include "PathNames.h"
#include "ReadableFile.h"

namespace quelvano {

namespace {

// Version 2: the checksum is XXH3 (version 1's FNV-1a took a quarter of a
// cached search); an entry of version 1 counts as damaged and is made again.
constexpr char kMagic[] = "QUELVANO-PDF-TEXT 2\n";
constexpr char kEntrySuffix[] = ".pdftext";
// How finely the use of an entry is known, in seconds: the least recently used
// go first when the cache is full.
constexpr std::time_t kUseResolution = 3600;

std::string KeyText(const TPdfCacheKey& key) {
    std::string text = key.Path;
    for (const std::string& part :
         {std::to_string(key.Size), std::to_string(key.ModifiedNs), std::to_string(key.ChangedNs),
          std::to_string(key.Inode), std::to_string(key.Device), key.Converter}) {
        text.push_back('\0');
        text += part;
    }
    return text;
}

void AppendField(std::string& out, std::string_view field) {
    out += std::to_string(field.size());
    out.push_back('\n');
    out.append(field);
    out.push_back('\n');
}

// Reads one "<length>\n<bytes>\n" field at pos; false when it is not one.
bool ReadField(std::string_view text, std::size_t& pos, std::string_view& field) {
    const std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos || end == pos || end - pos > 19) {
        return false;
    }
    std::uint64_t length = 0;
    for (std::size_t i = pos; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        length = length * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    const std::size_t start = end + 1;
    if (length > text.size() || start + length >= text.size() || text[start + length] != '\n') {
        return false;
    }
    field = text.substr(start, length);
    pos = start + length + 1;
    return true;
}

// The checksum that closes an entry.
std::string Checksum(std::string_view keyText, std::string_view status, std::string_view body) {
    XXH64_hash_t hash = XXH3_64bits(keyText.data(), keyText.size());
    hash = XXH3_64bits_withSeed(status.data(), status.size(), hash);
    return Hex64(XXH3_64bits_withSeed(body.data(), body.size(), hash));
}

std::string ConverterIdentity(const std::string& converter) {
    struct stat st;
    if (converter.empty() || ::stat(converter.c_str(), &st) != 0) {
        return converter;
    }
    return converter + "|" + std::to_string(st.st_size) + "|" +
           std::to_string(st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec) + "|" +
           std::to_string(st.st_ino);
}

}  // namespace

namespace {

// An entry's name; an entry being written ("<entry>.<random>") is none, so
// that it is neither counted nor removed by another thread's eviction.
bool IsEntryName(std::string_view name) {
    constexpr std::size_t length = sizeof kEntrySuffix - 1;
    return name.size() > length && name.substr(name.size() - length) == kEntrySuffix;
}

// A folder of ours that nobody else can enter: the folder itself, or the one
// a link of ours names (a cache moved to a bigger disk), which is then used
// by its own path. What others could have put into it before it was made
// private goes first. Empty, or why it cannot be.
std::string MakePrivateFolder(std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), error);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::string("non si può creare: ") + std::strerror(errno);
    }
    const uid_t user = ::geteuid();
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0) {
        return std::strerror(errno);
    }
    if (S_ISLNK(st.st_mode)) {
        if (st.st_uid != user) {
            return "è un collegamento di un altro utente";
        }
        char* target = ::realpath(folder.c_str(), nullptr);
        if (target == nullptr) {
            return "è un collegamento a una cartella che non c'è";
        }
        const std::string resolved = target;
        std::free(target);
        if (::lstat(resolved.c_str(), &st) != 0) {
            return "è un collegamento a una cartella che non c'è";
        }
        if (S_ISDIR(st.st_mode) && st.st_uid != user) {
            return "è un collegamento a una cartella di un altro utente";
        }
        folder = resolved;
    }
    if (!S_ISDIR(st.st_mode)) {
        return "non è una cartella";
    }
    if (st.st_uid != user) {
        return "appartiene a un altro utente";
    }
    if ((st.st_mode & 0077) == 0) {
        return {};
    }
    ClearPdfCacheFolder(folder);
    if (::chmod(folder.c_str(), 0700) != 0) {
        return std::string("non si può rendere privata: ") + std::strerror(errno);
    }
    return {};
}

// The whole of an entry that can only be ours: a regular file reached without
// a link, of our user, with one name and no access for others. Anything else
// is removed (the folder is ours) and not read.
bool ReadTrustedEntry(const std::string& path, std::string& out, struct stat& status) {
    static const uid_t user = ::geteuid();
    const TReadableFile entry(path, false);
    status = entry.Status();
    const bool ours = entry.Regular() && status.st_uid == user && status.st_nlink == 1 &&
                      (status.st_mode & 0077) == 0;
    if (!ours && (entry.Fd() >= 0 || entry.Error() == ELOOP)) {
        ::unlink(path.c_str());
    }
    return ours && entry.ReadAll(out);
}

std::unique_ptr<TPdfTextCache>& ProcessCache() {
    static std::unique_ptr<TPdfTextCache> cache;
    return cache;
}

}  // namespace

std::optional<TPdfCacheKey> PdfCacheKeyFor(const std::string& document,
                                           const std::string& converter) {
    struct stat st;
    if (::stat(document.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return PdfCacheKeyFor(document, st, converter);
}

std::optional<TPdfCacheKey> PdfCacheKeyFor(const std::string& document, const struct stat& st,
                                           const std::string& converter) {
    if (!S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    TPdfCacheKey key;
    key.Path = AbsolutePath(document);
    key.Size = static_cast<std::uint64_t>(st.st_size);
    key.ModifiedNs = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    key.ChangedNs = st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
    key.Inode = st.st_ino;
    key.Device = st.st_dev;
    key.Converter = ConverterIdentity(converter);
    return key;
}

TPdfTextCache::TPdfTextCache(std::string folder, std::uint64_t limitBytes)
    : folder_(std::move(folder)), limit_(limitBytes) {
    if (!folder_.empty() && folder_.back() == '/') {
        folder_.pop_back();
    }
    const std::string given = folder_;
    if (const std::string why = MakePrivateFolder(folder_); !why.empty()) {
        problem_ = "cache dei PDF disattivata: \"" + given + "\" " + why;
    }
    usable_ = problem_.empty();
}

std::string TPdfTextCache::EntryPath(const TPdfCacheKey& key) const {
    const std::string who = key.Path + '\0' + key.Converter;
    return folder_ + "/" + Hex64(Fnv1a64(who)) + Hex64(Fnv1a64(who, 0x9e3779b97f4a7c15ULL)) +
           kEntrySuffix;
}

std::optional<TCachedConversion> TPdfTextCache::Find(const TPdfCacheKey& key) {
    const std::string path = EntryPath(key);
    std::string bytes;
    struct stat entry;
    if (!ReadTrustedEntry(path, bytes, entry)) {
        return std::nullopt;
    }
    const std::string_view text = bytes;
    std::size_t pos = sizeof kMagic - 1;
    std::string_view storedKey, status, body;
    const bool wellFormed = text.substr(0, pos) == kMagic && ReadField(text, pos, storedKey) &&
                            ReadField(text, pos, status) && ReadField(text, pos, body) &&
                            text.size() == pos + 17 && text.back() == '\n' && !status.empty() &&
                            (status[0] == '0' || status[0] == '1');
    if (!wellFormed || text.substr(pos, 16) != Checksum(storedKey, status, body)) {
        ::unlink(path.c_str());  // damaged: converted again and rewritten
        return std::nullopt;
    }
    if (storedKey != KeyText(key)) {
        return std::nullopt;  // another version of the document
    }
    // Recently used, to the hour: a search that reads thousands of entries
    // again does not write as many times.
    if (::time(nullptr) - entry.st_mtim.tv_sec >= kUseResolution) {
        ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
    }
    TCachedConversion found;
    found.Converted = status[0] == '1';
    found.Reason.assign(status.substr(1));
    found.Text.assign(body);
    return found;
}

void TPdfTextCache::Store(const TPdfCacheKey& key, const TCachedConversion& conversion) {
    const std::string keyText = KeyText(key);
    const std::string status = (conversion.Converted ? "1" : "0") + conversion.Reason;
    std::string entry = kMagic;
    AppendField(entry, keyText);
    AppendField(entry, status);
    AppendField(entry, conversion.Text);
    entry += Checksum(keyText, status, conversion.Text);
    entry.push_back('\n');
    const std::string path = EntryPath(key);
    struct stat older;
    const bool replacing = ::lstat(path.c_str(), &older) == 0;
    try {
        ReplaceFileAtomically(path, entry, TFileWriteOptions{0600, true});
    } catch (const std::exception& e) {
        // A full disk costs a conversion next time; the front end says so once.
        std::lock_guard<std::mutex> lock(mutex_);
        if (storeFailure_.empty()) {
            storeFailure_ = e.what();
        }
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!total_) {
        total_ = SizeOnDisk();
    } else {
        // The document's older entry is gone with the new one in its place.
        *total_ += entry.size();
        *total_ -= std::min<std::uint64_t>(
            *total_, replacing ? static_cast<std::uint64_t>(older.st_size) : 0);
    }
    if (*total_ > limit_) {
        KeepWithinLimit();
    }
}

std::string TPdfTextCache::TakeStoreFailure() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(storeFailure_, std::string());
}

void TPdfTextCache::KeepWithinLimit() {
    struct Entry {
        std::string Path;
        std::uint64_t Size;
        std::int64_t Used;
    };
    std::vector<Entry> entries;
    std::uint64_t total = 0;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(folder_, error)) {
        struct stat st;
        const std::string path = item.path().string();
        if (!IsEntryName(item.path().filename().string()) || ::lstat(path.c_str(), &st) != 0) {
            continue;
        }
        // The entry of a document that is gone is of no use to anybody.
        std::string head(4096 + sizeof kMagic, '\0');
        if (const TReadableFile entry(path, false); entry.Regular()) {
            const ssize_t n = ::read(entry.Fd(), head.data(), head.size());
            head.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
            std::size_t pos = sizeof kMagic - 1;
            std::string_view storedKey;
            if (head.compare(0, pos, kMagic) == 0 && ReadField(head, pos, storedKey)) {
                const std::string document(storedKey.substr(0, storedKey.find('\0')));
                if (::access(document.c_str(), F_OK) != 0 && errno == ENOENT) {
                    ::unlink(path.c_str());
                    continue;
                }
            }
        }
        entries.push_back({path, static_cast<std::uint64_t>(st.st_size),
                           st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec});
        total += static_cast<std::uint64_t>(st.st_size);
    }
    // Down to nine tenths, so that the next stores do not walk the folder again.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.Used < b.Used; });
    const std::uint64_t target = limit_ - limit_ / 10;
    for (const Entry& entry : entries) {
        if (total <= target) {
            break;
        }
        if (::unlink(entry.Path.c_str()) == 0 || errno == ENOENT) {
            total -= entry.Size;
        }
    }
    total_ = total;
}

void TPdfTextCache::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    ClearPdfCacheFolder(folder_);
    total_ = 0;
}

std::uint64_t TPdfTextCache::SizeOnDisk() const {
    return PdfCacheFolderSize(folder_);
}

std::uint64_t PdfCacheFolderSize(const std::string& folder) {
    std::uint64_t total = 0;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
        struct stat st;
        if (IsEntryName(item.path().filename().string()) &&
            ::lstat(item.path().c_str(), &st) == 0) {
            total += static_cast<std::uint64_t>(st.st_size);
        }
    }
    return total;
}

std::uint64_t PdfTextCacheSize() {
    const TPdfTextCache* cache = CurrentPdfTextCache();
    return cache != nullptr ? cache->SizeOnDisk() : PdfCacheFolderSize(DefaultPdfCacheFolder());
}

std::string DefaultPdfCacheFolder() {
    // A relative XDG_CACHE_HOME is to be ignored, as the XDG rules say.
    if (const std::string cacheHome = EnvironmentValue("XDG_CACHE_HOME");
        cacheHome.rfind('/', 0) == 0) {
        return cacheHome + "/quelvano";
    }
    if (const std::string home = EnvironmentValue("HOME"); home.rfind('/', 0) == 0) {
        return home + "/.cache/quelvano";
    }
    return {};
}

void ClearPdfCacheFolder(const std::string& folder) {
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
        if (IsEntryName(item.path().filename().string())) {
            ::unlink(item.path().c_str());
        }
    }
}

std::string ClearPdfTextCache() {
    if (TPdfTextCache* cache = CurrentPdfTextCache()) {
        cache->Clear();
        return {};
    }
    const std::string folder = DefaultPdfCacheFolder();
    if (folder.empty()) {
        return "cache dei PDF disattivata: né XDG_CACHE_HOME né HOME dicono dove tenerla";
    }
    TPdfTextCache cache(folder, 0);
    if (!cache.Usable()) {
        return cache.Problem();
    }
    cache.Clear();
    return {};
}

TPdfTextCache* CurrentPdfTextCache() {
    return ProcessCache().get();
}

void SetPdfTextCache(std::unique_ptr<TPdfTextCache> cache) {
    ProcessCache() = std::move(cache);
}

std::string EnablePdfTextCacheFromSettings() {
    const TInstallationSettings& settings = InstallationSettings();
    const std::string folder = DefaultPdfCacheFolder();
    std::unique_ptr<TPdfTextCache> cache;
    std::string problem;
    if (settings.Text("pdf_cache") != "off") {
        if (folder.empty()) {
            problem = "cache dei PDF disattivata: né XDG_CACHE_HOME né HOME dicono dove tenerla";
        } else {
            cache = std::make_unique<TPdfTextCache>(
                folder, static_cast<std::uint64_t>(
                            std::max<std::int64_t>(settings.Number("pdf_cache_limit"), 0)));
            if (!cache->Usable()) {
                problem = cache->Problem();
                cache.reset();
            }
        }
    }
    SetPdfTextCache(std::move(cache));
    return problem;
}

}  // namespace quelvano

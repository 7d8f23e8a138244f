#include "TextCache.h"

#include <fcntl.h>
#include <lz4.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <utility>

#include "CacheFolder.h"
#include "Environment.h"
#include "InstallationSettings.h"
#include "PathNames.h"

namespace quelvano {

namespace {

constexpr char kDatabaseName[] = "testi.sqlite";
// What the database says it is: ours ("QVLT"), in this format. Any other is
// removed and made again.
constexpr int kApplicationId = 0x51564c54;
constexpr int kFormat = 6;
// The entries of the cache before the database, one file each: removed.
constexpr std::string_view kOldEntrySuffix = ".pdftext";
// How finely the use of an entry is known, in seconds: the least recently used
// go first when the cache is full, and a search that reads thousands of
// entries again does not write as many times.
constexpr std::int64_t kUseResolution = 3600;
// Uses are written by the cache's writer this many at a time (and with the
// next store); at most this many wait (the rest are not known: an entry
// looks older than it is).
constexpr std::size_t kUsesAtOnce = 256;
constexpr std::size_t kMostUsesWaiting = std::size_t{1} << 20;
// How long a store waits for another process's, in milliseconds: then it is
// given up, which costs an extraction next time.
constexpr int kBusyWaitMs = 2000;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS entries("
    // An entry is found by the hash of whom it is of (one look, no index of
    // names); the name it holds decides.
    " id INTEGER PRIMARY KEY, who BLOB NOT NULL, path BLOB NOT NULL, version BLOB NOT NULL,"
    " state INTEGER NOT NULL, reason BLOB NOT NULL, pages INTEGER NOT NULL,"
    " used INTEGER NOT NULL, sum INTEGER NOT NULL, size INTEGER NOT NULL,"
    " stored INTEGER NOT NULL, folded BLOB NOT NULL, foldedsize INTEGER NOT NULL,"
    " body BLOB NOT NULL, unread INTEGER NOT NULL);"
    // What the trimming reads, without the texts: who was used when, the
    // document's path and what the entry takes.
    "CREATE INDEX IF NOT EXISTS entries_by_use ON entries(used, path, stored);";

// One entry per document and maker; the rest of the key is its version.
std::string Who(const TTextCacheKey& key) {
    return key.Path + '\0' + key.Maker;
}

std::int64_t Id(std::string_view who) {
    return static_cast<std::int64_t>(XXH3_64bits(who.data(), who.size()));
}

std::string Version(const TTextCacheKey& key) {
    std::string text;
    for (const auto number :
         {static_cast<std::int64_t>(key.Size), key.ModifiedNs, key.ChangedNs,
          static_cast<std::int64_t>(key.Inode), static_cast<std::int64_t>(key.Device)}) {
        text += std::to_string(number);
        text.push_back(' ');
    }
    return text;
}

// What an entry holds, closed by its checksum (of the text as it is stored,
// packed, and of its size unpacked).
std::int64_t Checksum(std::string_view who, std::string_view version, int state,
                      std::string_view reason, std::uint64_t pages, std::uint64_t unread,
                      std::uint64_t size, std::string_view body, std::uint64_t foldedSize,
                      std::string_view folded) {
    XXH64_hash_t hash = XXH3_64bits(who.data(), who.size());
    hash = XXH3_64bits_withSeed(version.data(), version.size(), hash);
    const std::string numbers =
        std::to_string(state) + ' ' + std::to_string(pages) + ' ' + std::to_string(size) + ' ' +
        std::to_string(unread);
    hash = XXH3_64bits_withSeed(numbers.data(), numbers.size(), hash);
    hash = XXH3_64bits_withSeed(reason.data(), reason.size(), hash);
    const std::string foldedNumber = std::to_string(foldedSize);
    hash = XXH3_64bits_withSeed(foldedNumber.data(), foldedNumber.size(), hash);
    hash = XXH3_64bits_withSeed(folded.data(), folded.size(), hash);
    return static_cast<std::int64_t>(XXH3_64bits_withSeed(body.data(), body.size(), hash));
}

// How long what was learnt of a file (a converter's identity, the database's
// inode) stands before it is looked at again: a search of thousands of
// documents does not look at the same file for each.
constexpr auto kLookAgainAfter = std::chrono::milliseconds(500);
// How long lookups share a read transaction.
constexpr auto kLongestRead = std::chrono::milliseconds(50);

std::string MakerIdentity(const std::string& maker) {
    if (maker.empty() || maker[0] != '/') {
        return maker;
    }
    // The last converter of this thread, looked at again after a while (an
    // upgrade during a search counts from then on).
    thread_local std::string lastMaker;
    thread_local std::string lastIdentity;
    thread_local std::chrono::steady_clock::time_point lastLook;
    const auto now = std::chrono::steady_clock::now();
    if (maker == lastMaker && now - lastLook < kLookAgainAfter) {
        return lastIdentity;
    }
    struct stat st;
    std::string identity = maker;
    if (::stat(maker.c_str(), &st) == 0) {
        identity += "|" + std::to_string(st.st_size) + "|" +
                    std::to_string(st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec) + "|" +
                    std::to_string(st.st_ino);
    }
    lastMaker = maker;
    lastIdentity = identity;
    lastLook = now;
    return identity;
}

// The database and its companions (the log of its writes and their index).
void RemoveDatabaseFiles(const std::string& database) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        ::unlink((database + suffix).c_str());
    }
}

void RemoveOldEntries(const std::string& folder) {
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = item.path().filename().string();
        if (name.size() > kOldEntrySuffix.size() &&
            name.compare(name.size() - kOldEntrySuffix.size(), kOldEntrySuffix.size(),
                         kOldEntrySuffix) == 0) {
            ::unlink(item.path().c_str());
        }
    }
}

// Everything of the cache in the folder.
void RemoveCacheFiles(const std::string& folder) {
    RemoveDatabaseFiles(folder + "/" + kDatabaseName);
    RemoveOldEntries(folder);
}

std::string ErrorText(sqlite3* db, int rc) {
    const int system = db != nullptr ? sqlite3_system_errno(db) : 0;
    return system != 0 ? std::strerror(system) : sqlite3_errstr(rc);
}

// A failure of the moment that another writer causes: nothing to report.
bool Busy(int rc) {
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

bool Damaged(int rc) {
    return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB;
}

std::int64_t PragmaNumber(sqlite3* db, const char* pragma, int& rc) {
    sqlite3_stmt* statement = nullptr;
    std::int64_t value = -1;
    rc = sqlite3_prepare_v2(db, pragma, -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            value = sqlite3_column_int64(statement, 0);
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(statement);
    return value;
}

// SQLite set up for many threads: no count of its memory, whose lock every
// allocation of every connection would take.
void SetUpSqlite() {
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        sqlite3_initialize();
    });
}

// The longest text an entry may unpack to (more than any text kept).
constexpr std::uint64_t kLongestEntryText = std::uint64_t{1} << 30;

// Texts are kept packed (LZ4): a quarter of the disk and of the writing,
// unpacked at several GB/s.
std::string Pack(std::string_view text) {
    std::string packed(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(text.size()))),
                       '\0');
    const int size = text.empty() ? 0
                                  : LZ4_compress_default(text.data(), packed.data(),
                                                         static_cast<int>(text.size()),
                                                         static_cast<int>(packed.size()));
    packed.resize(static_cast<std::size_t>(std::max(size, 0)));
    return packed;
}

bool Unpack(std::string_view packed, std::size_t size, std::string& text) {
    text.resize(size);
    if (size == 0) {
        return packed.empty();
    }
    return LZ4_decompress_safe(packed.data(), text.data(), static_cast<int>(packed.size()),
                               static_cast<int>(size)) == static_cast<int>(size);
}

std::unique_ptr<TTextCache>& ProcessCache() {
    static std::unique_ptr<TTextCache> cache;
    return cache;
}

std::string_view ColumnBytes(sqlite3_stmt* statement, int column) {
    const void* data = sqlite3_column_blob(statement, column);
    const int size = sqlite3_column_bytes(statement, column);
    return data == nullptr ? std::string_view()
                           : std::string_view(static_cast<const char*>(data), size);
}

}  // namespace

// One connection to the database, used by one thread at a time, with the
// file it opened: a database replaced since (removed when damaged) is another.
struct TTextCache::TConnection {
    sqlite3* Db = nullptr;
    dev_t Device = 0;
    ino_t Inode = 0;
    std::chrono::steady_clock::time_point Checked;  // when the database's file was looked at
    sqlite3_stmt* FindEntry = nullptr;

    TConnection() = default;
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;
    ~TConnection() {
        sqlite3_finalize(FindEntry);
        sqlite3_close_v2(Db);
    }
    int Exec(const char* sql) { return sqlite3_exec(Db, sql, nullptr, nullptr, nullptr); }
    // Lookups one after the other read in one transaction, begun again after
    // a moment (what was written since is seen then; the log of writes is
    // not held back for long): beginning one for each costs as much as the
    // lookup.
    void KeepReading(std::chrono::steady_clock::time_point now) {
        if (Reading && now - ReadSince > kLongestRead) {
            EndRead();
        }
        if (!Reading && Exec("BEGIN") == SQLITE_OK) {
            Reading = true;
            ReadSince = now;
        }
    }
    void EndRead() {
        if (Reading) {
            Exec("COMMIT");
            Reading = false;
        }
    }
    bool Reading = false;
    std::chrono::steady_clock::time_point ReadSince;
    // Written without waiting for the disk at every entry (the log of writes
    // keeps the database whole through a crash; the last entries may be
    // lost, which costs an extraction); read straight from the file's pages
    // as the system holds them, without a call and a copy for each.
    void Tune() {
        Exec(
            "PRAGMA synchronous=NORMAL;PRAGMA journal_size_limit=4194304;"
            "PRAGMA mmap_size=1073741824");
    }
    // The bytes the entries take: the database's pages in use.
    std::uint64_t BytesInUse() {
        int rc = SQLITE_OK;
        const std::int64_t pages = PragmaNumber(Db, "PRAGMA page_count", rc);
        const std::int64_t free = PragmaNumber(Db, "PRAGMA freelist_count", rc);
        const std::int64_t size = PragmaNumber(Db, "PRAGMA page_size", rc);
        return pages > free && size > 0 ? static_cast<std::uint64_t>((pages - free) * size) : 0;
    }
};

std::optional<TTextCacheKey> TextCacheKeyFor(const std::string& document,
                                             const std::string& maker) {
    struct stat st;
    if (::stat(document.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return TextCacheKeyFor(document, st, maker);
}

std::optional<TTextCacheKey> TextCacheKeyFor(const std::string& document, const struct stat& st,
                                             const std::string& maker) {
    if (!S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    TTextCacheKey key;
    key.Path = AbsolutePath(document);
    key.Size = static_cast<std::uint64_t>(st.st_size);
    key.ModifiedNs = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    key.ChangedNs = st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
    key.Inode = st.st_ino;
    key.Device = st.st_dev;
    key.Maker = MakerIdentity(maker);
    return key;
}

TTextCache::TTextCache(std::string folder, std::uint64_t limitBytes)
    : Clock([] { return static_cast<std::int64_t>(::time(nullptr)); }),
      folder_(std::move(folder)),
      limit_(limitBytes) {
    if (!folder_.empty() && folder_.back() == '/') {
        folder_.pop_back();
    }
    const std::string given = folder_;
    if (const std::string why = MakePrivateFolder(folder_, RemoveCacheFiles); !why.empty()) {
        problem_ = "cache dei testi estratti disattivata: \"" + given + "\" " + why;
    }
    usable_ = problem_.empty();
    database_ = folder_ + "/" + kDatabaseName;
    if (usable_) {
        RemoveOldEntries(folder_);
    }
}

TTextCache::~TTextCache() {
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        stopping_ = true;
        queueMoved_.notify_all();
    }
    if (writer_.joinable()) {
        writer_.join();  // what waits is written first
    }
    std::lock_guard<std::mutex> lock(storeMutex_);
    if (!uses_.empty()) {
        if (std::unique_ptr<TConnection> writer = Take(false)) {
            writer->EndRead();
            if (writer->Exec("BEGIN IMMEDIATE") == SQLITE_OK) {
                FlushUses(*writer);
                writer->Exec("COMMIT");
            }
        }
    }
    idle_.clear();
}

bool TTextCache::MakeDatabase() {
    const int fd =
        ::open(database_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (errno == EEXIST) {
        return true;  // another thread or process made it
    }
    NoteStoreFailure(database_ + ": " + std::strerror(errno));
    return false;
}

std::unique_ptr<TTextCache::TConnection> TTextCache::Take(bool create) {
    if (!usable_) {
        return nullptr;
    }
    // A connection that looked at the database's file a moment ago is used
    // as it is.
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> lock(poolMutex_);
        if (!idle_.empty() && now - idle_.back()->Checked < kLookAgainAfter) {
            std::unique_ptr<TConnection> connection = std::move(idle_.back());
            idle_.pop_back();
            return connection;
        }
    }
    struct stat st;
    if (!OursOrRemoved(database_, st)) {
        if (!create || !MakeDatabase() || !OursOrRemoved(database_, st)) {
            return nullptr;
        }
    }
    {
        std::lock_guard<std::mutex> lock(poolMutex_);
        while (!idle_.empty()) {
            std::unique_ptr<TConnection> connection = std::move(idle_.back());
            idle_.pop_back();
            if (connection->Device == st.st_dev && connection->Inode == st.st_ino) {
                connection->Checked = now;
                return connection;
            }
            // Of a database removed since: closed (its log stays with it).
        }
    }
    SetUpSqlite();
    // What sits beside the database is ours too, or goes.
    struct stat companion;
    OursOrRemoved(database_ + "-wal", companion);
    OursOrRemoved(database_ + "-shm", companion);
    auto connection = std::make_unique<TConnection>();
    int rc = sqlite3_open_v2(database_.c_str(), &connection->Db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    connection->Device = st.st_dev;
    connection->Inode = st.st_ino;
    connection->Checked = now;
    if (rc != SQLITE_OK) {
        return nullptr;
    }
    sqlite3_extended_result_codes(connection->Db, 1);
    sqlite3_busy_timeout(connection->Db, kBusyWaitMs);
    // The log of writes is never removed by a connection that closes: it may
    // be the log of a database made since at the same path.
    int persist = 1;
    sqlite3_file_control(connection->Db, nullptr, SQLITE_FCNTL_PERSIST_WAL, &persist);
    // What the database says it is, read at one time (another thread or
    // process may be making it).
    std::int64_t application = -1;
    std::int64_t format = -1;
    std::int64_t objects = -1;
    {
        sqlite3_stmt* what = nullptr;
        rc = sqlite3_prepare_v2(connection->Db,
                                "SELECT (SELECT application_id FROM pragma_application_id), "
                                "(SELECT user_version FROM pragma_user_version), "
                                "(SELECT count(*) FROM sqlite_master)",
                                -1, &what, nullptr);
        if (rc == SQLITE_OK && (rc = sqlite3_step(what)) == SQLITE_ROW) {
            application = sqlite3_column_int64(what, 0);
            format = sqlite3_column_int64(what, 1);
            objects = sqlite3_column_int64(what, 2);
            rc = SQLITE_OK;
        }
        sqlite3_finalize(what);
    }
    if (rc == SQLITE_OK && application == kApplicationId && format == kFormat) {
        connection->Tune();
        return connection;
    }
    const bool empty = rc == SQLITE_OK && application == 0 && format == 0 && objects == 0;
    if (!empty) {
        // Damaged, foreign or of another format: never trusted, made again
        // by the writer (once: a database that cannot be removed is not made
        // again).
        if (!create || Busy(rc)) {
            return nullptr;
        }
        connection.reset();
        RemoveDatabaseFiles(database_);
        return ::access(database_.c_str(), F_OK) != 0 ? Take(true) : nullptr;
    }
    if (!create) {
        return nullptr;  // being made
    }
    // Made here (or by another process at the same time: the schema is made once).
    rc = connection->Exec("PRAGMA journal_mode=WAL");
    if (rc == SQLITE_OK) {
        rc = connection->Exec("BEGIN IMMEDIATE");
    }
    if (rc == SQLITE_OK) {
        rc = connection->Exec(kSchema);
        if (rc == SQLITE_OK) {
            rc = connection->Exec(("PRAGMA application_id=" + std::to_string(kApplicationId) +
                                   ";PRAGMA user_version=" + std::to_string(kFormat))
                                      .c_str());
        }
        rc = rc == SQLITE_OK ? connection->Exec("COMMIT") : rc;
        if (rc != SQLITE_OK) {
            connection->Exec("ROLLBACK");
        }
    }
    if (rc != SQLITE_OK) {
        if (!Busy(rc)) {
            NoteStoreFailure(database_ + ": " + ErrorText(connection->Db, rc));
            // Nothing of a database that could not be made stays behind.
            connection.reset();
            RemoveDatabaseFiles(database_);
        }
        return nullptr;
    }
    connection->Tune();
    return connection;
}

void TTextCache::GiveBack(std::unique_ptr<TConnection> connection) {
    if (connection) {
        std::lock_guard<std::mutex> lock(poolMutex_);
        idle_.push_back(std::move(connection));
    }
}

std::optional<TCachedText> TTextCache::Find(const TTextCacheKey& key,
                                            const std::function<bool(std::string_view)>& mayHold) {
    if (std::optional<TCachedText> waiting = Waiting(key)) {
        if (RuledOut(waiting->Folded, mayHold)) {
            waiting->RuledOut = true;
            waiting->Text.clear();
        }
        return waiting;
    }
    std::unique_ptr<TConnection> connection = Take(false);
    if (!connection) {
        return std::nullopt;
    }
    connection->KeepReading(std::chrono::steady_clock::now());
    sqlite3_stmt*& find = connection->FindEntry;
    int rc = SQLITE_OK;
    if (find == nullptr) {
        rc = sqlite3_prepare_v3(
            connection->Db,
            "SELECT rowid, version, state, reason, pages, used, sum, size, body, "
            "foldedsize, folded, who, unread "
            "FROM entries WHERE id = ?1",
            -1, SQLITE_PREPARE_PERSISTENT, &find, nullptr);
    }
    const std::string who = Who(key);
    std::optional<TCachedText> found;
    std::int64_t damaged = 0;
    if (rc == SQLITE_OK) {
        sqlite3_bind_int64(find, 1, Id(who));
        rc = sqlite3_step(find);
        if (rc == SQLITE_ROW && ColumnBytes(find, 11) != who) {
            rc = SQLITE_OK;  // another's entry of the same hash: none of this one
        } else if (rc == SQLITE_ROW) {
            const std::int64_t row = sqlite3_column_int64(find, 0);
            const std::string_view version = ColumnBytes(find, 1);
            const int state = sqlite3_column_int(find, 2);
            const std::string_view reason = ColumnBytes(find, 3);
            const std::int64_t pages = sqlite3_column_int64(find, 4);
            const std::int64_t used = sqlite3_column_int64(find, 5);
            const std::int64_t sum = sqlite3_column_int64(find, 6);
            const std::int64_t size = sqlite3_column_int64(find, 7);
            const std::string_view body = ColumnBytes(find, 8);
            const std::int64_t foldedSize = sqlite3_column_int64(find, 9);
            const std::string_view folded = ColumnBytes(find, 10);
            const std::int64_t unread = sqlite3_column_int64(find, 12);
            std::string text;
            std::string unpackedFolded;
            bool ruledOut = false;
            if ((state != 0 && state != 1) || pages < 0 || size < 0 || foldedSize < 0 ||
                unread < 0 ||
                size > static_cast<std::int64_t>(kLongestEntryText) ||
                foldedSize > static_cast<std::int64_t>(kLongestEntryText) ||
                sum != Checksum(who, version, state, reason, static_cast<std::uint64_t>(pages),
                                static_cast<std::uint64_t>(unread),
                                static_cast<std::uint64_t>(size), body,
                                static_cast<std::uint64_t>(foldedSize), folded) ||
                !Unpack(folded, static_cast<std::size_t>(foldedSize), unpackedFolded) ||
                (!(ruledOut = version == Version(key) && RuledOut(unpackedFolded, mayHold)) &&
                 !Unpack(body, static_cast<std::size_t>(size), text))) {
                damaged = row;  // extracted again and rewritten
            } else if (version == Version(key)) {
                found = TCachedText{state == 1,
                                    std::string(reason),
                                    std::move(text),
                                    static_cast<std::uint64_t>(pages),
                                    std::move(unpackedFolded),
                                    ruledOut,
                                    static_cast<std::uint64_t>(unread)};
                if (Clock() - used >= kUseResolution) {
                    std::lock_guard<std::mutex> lock(usesMutex_);
                    if (uses_.size() < kMostUsesWaiting) {
                        uses_.push_back(row);
                    }
                }
            }
            rc = SQLITE_OK;
        }
        sqlite3_reset(find);
        sqlite3_clear_bindings(find);
    }
    if (Damaged(rc)) {
        connection.reset();
        std::lock_guard<std::mutex> lock(storeMutex_);
        RemoveDatabaseFiles(database_);
        return std::nullopt;
    }
    GiveBack(std::move(connection));
    // A damaged entry goes, and uses are written, by the writer: a search
    // never waits for the database's lock (the writer may be trimming).
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(usesMutex_);
        if (damaged != 0) {
            damaged_.push_back(damaged);
        }
        wake = damaged != 0 || uses_.size() >= kUsesAtOnce;
    }
    if (wake) {
        std::lock_guard<std::mutex> lock(queueMutex_);
        if (!writer_.joinable() && !stopping_) {
            writer_ = std::thread([this] { WriteQueued(); });
        }
        housekeeping_ = true;
        queueMoved_.notify_all();
    }
    return found;
}

void TTextCache::FlushUses(TConnection& writer) {
    std::vector<std::int64_t> uses;
    std::vector<std::int64_t> damaged;
    {
        std::lock_guard<std::mutex> lock(usesMutex_);
        uses.swap(uses_);
        damaged.swap(damaged_);
    }
    for (const std::int64_t row : damaged) {
        writer.Exec(("DELETE FROM entries WHERE rowid=" + std::to_string(row)).c_str());
    }
    if (uses.empty()) {
        return;
    }
    sqlite3_stmt* update = nullptr;
    if (sqlite3_prepare_v2(writer.Db, "UPDATE entries SET used=?1 WHERE rowid=?2", -1, &update,
                           nullptr) == SQLITE_OK) {
        const std::int64_t now = Clock();
        for (const std::int64_t row : uses) {
            sqlite3_bind_int64(update, 1, now);
            sqlite3_bind_int64(update, 2, row);
            sqlite3_step(update);
            sqlite3_reset(update);
        }
    }
    sqlite3_finalize(update);
}

void TTextCache::NoteStoreFailure(const std::string& why) {
    std::lock_guard<std::mutex> lock(usesMutex_);
    if (storeFailure_.empty()) {
        storeFailure_ = why;
    }
}

// An entry waiting to be written, as it will be.
struct TTextCache::TPending {
    std::string Who;
    std::string Path;
    std::string Version;
    int State = 0;
    std::string Reason;
    std::uint64_t Pages = 0;
    std::uint64_t Unread = 0;
    std::uint64_t Size = 0;
    std::string Packed;
    std::uint64_t FoldedSize = 0;
    std::string PackedFolded;
};

void TTextCache::Store(const TTextCacheKey& key, const TCachedText& text) {
    if (!usable_) {
        return;
    }
    // Made ready by the thread that made the text, written by the writer.
    auto pending = std::make_shared<TPending>();
    pending->Who = Who(key);
    pending->Path = key.Path;
    pending->Version = Version(key);
    pending->State = text.Converted ? 1 : 0;
    pending->Reason = text.Reason;
    pending->Pages = text.Pages;
    pending->Unread = text.PagesWithoutText;
    pending->Size = text.Text.size();
    pending->Packed = Pack(text.Text);
    pending->FoldedSize = text.Folded.size();
    pending->PackedFolded = Pack(text.Folded);
    std::unique_lock<std::mutex> lock(queueMutex_);
    // A writer far behind (a slow disk) holds the makers back: what waits is bounded.
    queueMoved_.wait(lock, [this] { return queuedBytes_ < kMostQueuedBytes || stopping_; });
    queuedBytes_ += pending->Packed.size() + pending->PackedFolded.size() + pending->Who.size();
    waitingByWho_[pending->Who] = pending;
    waitingCount_.store(waitingByWho_.size(), std::memory_order_release);
    queue_.push_back(std::move(pending));
    if (!writer_.joinable()) {
        writer_ = std::thread([this] { WriteQueued(); });
    }
    queueMoved_.notify_all();
}

void TTextCache::WriteQueued() {
    std::unique_lock<std::mutex> lock(queueMutex_);
    while (true) {
        queueMoved_.wait(lock, [this] { return !queue_.empty() || housekeeping_ || stopping_; });
        if (queue_.empty() && !housekeeping_) {
            return;  // stopping, all written
        }
        housekeeping_ = false;
        std::vector<std::shared_ptr<TPending>> batch(queue_.begin(), queue_.end());
        queue_.clear();
        writing_ = true;
        lock.unlock();
        WriteBatch(batch);
        lock.lock();
        writing_ = false;
        for (const std::shared_ptr<TPending>& written : batch) {
            queuedBytes_ -=
                written->Packed.size() + written->PackedFolded.size() + written->Who.size();
            if (const auto at = waitingByWho_.find(written->Who);
                at != waitingByWho_.end() && at->second == written) {
                waitingByWho_.erase(at);
            }
            waitingCount_.store(waitingByWho_.size(), std::memory_order_release);
        }
        queueMoved_.notify_all();
    }
}

void TTextCache::WriteBatch(const std::vector<std::shared_ptr<TPending>>& batch) {
    std::lock_guard<std::mutex> lock(storeMutex_);
    std::unique_ptr<TConnection> writer = Take(true);
    if (!writer) {
        return;
    }
    writer->EndRead();
    // All at once: one transaction for what came while the last was written.
    int rc = writer->Exec("BEGIN IMMEDIATE");
    if (rc == SQLITE_OK) {
        FlushUses(*writer);
        sqlite3_stmt* insert = nullptr;
        rc = sqlite3_prepare_v2(
            writer->Db,
            "INSERT INTO entries(id, who, path, version, state, reason, pages, used, sum, size, "
            "stored, body, foldedsize, folded, unread) "
            "VALUES(?14, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?11, ?10, ?12, ?13, ?15) "
            "ON CONFLICT(id) DO UPDATE SET who=excluded.who, path=excluded.path, "
            "version=excluded.version, "
            "state=excluded.state, reason=excluded.reason, pages=excluded.pages, "
            "used=excluded.used, sum=excluded.sum, size=excluded.size, stored=excluded.stored, "
            "body=excluded.body, foldedsize=excluded.foldedsize, folded=excluded.folded, "
            "unread=excluded.unread",
            -1, &insert, nullptr);
        const std::int64_t now = Clock();
        for (std::size_t i = 0; rc == SQLITE_OK && i < batch.size(); ++i) {
            const TPending& entry = *batch[i];
            const auto bind = [&](int column, std::string_view bytes) {
                sqlite3_bind_blob64(insert, column, bytes.empty() ? "" : bytes.data(), bytes.size(),
                                    SQLITE_STATIC);
            };
            bind(1, entry.Who);
            bind(2, entry.Path);
            bind(3, entry.Version);
            sqlite3_bind_int(insert, 4, entry.State);
            bind(5, entry.Reason);
            sqlite3_bind_int64(insert, 6, static_cast<std::int64_t>(entry.Pages));
            sqlite3_bind_int64(insert, 7, now);
            sqlite3_bind_int64(
                insert, 8,
                Checksum(entry.Who, entry.Version, entry.State, entry.Reason, entry.Pages,
                         entry.Unread, entry.Size, entry.Packed, entry.FoldedSize, entry.PackedFolded));
            sqlite3_bind_int64(insert, 9, static_cast<std::int64_t>(entry.Size));
            bind(10, entry.Packed);
            sqlite3_bind_int64(
                insert, 11,
                static_cast<std::int64_t>(entry.Packed.size() + entry.Who.size() +
                                          entry.Path.size() + entry.Reason.size() +
                                          entry.Version.size() + entry.PackedFolded.size()));
            sqlite3_bind_int64(insert, 12, static_cast<std::int64_t>(entry.FoldedSize));
            bind(13, entry.PackedFolded);
            sqlite3_bind_int64(insert, 14, Id(entry.Who));
            sqlite3_bind_int64(insert, 15, static_cast<std::int64_t>(entry.Unread));
            rc = sqlite3_step(insert);
            rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        rc = rc == SQLITE_OK ? writer->Exec("COMMIT") : rc;
        if (rc != SQLITE_OK) {
            writer->Exec("ROLLBACK");
        }
    }
    if (rc != SQLITE_OK) {
        if (Damaged(rc)) {
            writer.reset();
            RemoveDatabaseFiles(database_);
        } else if (!Busy(rc)) {
            // A full disk costs an extraction next time; the front end says so once.
            NoteStoreFailure(database_ + ": " + ErrorText(writer->Db, rc));
        }
        GiveBack(std::move(writer));
        return;
    }
    if (writer->BytesInUse() > limit_) {
        KeepWithinLimit(*writer);
    }
    GiveBack(std::move(writer));
}

void TTextCache::EndReading() {
    std::lock_guard<std::mutex> pool(poolMutex_);
    for (const std::unique_ptr<TConnection>& idle : idle_) {
        idle->EndRead();
    }
}

void TTextCache::LeaveOpenForExit() {
    Flush();
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        stopping_ = true;
        queueMoved_.notify_all();
    }
    if (writer_.joinable()) {
        writer_.join();
    }
    std::lock_guard<std::mutex> store(storeMutex_);
    std::lock_guard<std::mutex> pool(poolMutex_);
    for (const std::unique_ptr<TConnection>& idle : idle_) {
        idle->EndRead();
    }
    if (!idle_.empty()) {
        TConnection& writer = *idle_.back();
        if (!uses_.empty() && writer.Exec("BEGIN IMMEDIATE") == SQLITE_OK) {
            FlushUses(writer);
            writer.Exec("COMMIT");
        }
        // What was written goes into the database itself and the log is
        // emptied, as the last connection to close would do (unless another
        // process reads an older state for more than a moment): the next
        // search reads the database, not the log.
        sqlite3_busy_timeout(writer.Db, 100);
        writer.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    // Still reachable (no leak to a leak checker), never closed.
    static auto* const left = new std::vector<std::unique_ptr<TConnection>>();
    for (std::unique_ptr<TConnection>& connection : idle_) {
        left->push_back(std::move(connection));
    }
    idle_.clear();
}

void TTextCache::Flush() {
    std::unique_lock<std::mutex> lock(queueMutex_);
    queueMoved_.wait(lock, [this] { return queue_.empty() && !writing_; });
}

std::optional<TCachedText> TTextCache::Waiting(const TTextCacheKey& key) {
    if (waitingCount_.load(std::memory_order_acquire) == 0) {
        return std::nullopt;  // (the common case of a search: no lock taken)
    }
    std::shared_ptr<TPending> pending;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        if (waitingByWho_.empty()) {
            return std::nullopt;
        }
        const auto at = waitingByWho_.find(Who(key));
        if (at == waitingByWho_.end()) {
            return std::nullopt;
        }
        pending = at->second;
    }
    TCachedText text{pending->State == 1, pending->Reason, {}, pending->Pages, {}};
    text.PagesWithoutText = pending->Unread;
    if (pending->Version != Version(key) || !Unpack(pending->Packed, pending->Size, text.Text) ||
        !Unpack(pending->PackedFolded, pending->FoldedSize, text.Folded)) {
        return std::nullopt;
    }
    return text;
}

std::string TTextCache::TakeStoreFailure() {
    std::lock_guard<std::mutex> lock(usesMutex_);
    return std::exchange(storeFailure_, std::string());
}

void TTextCache::KeepWithinLimit(TConnection& writer) {
    // The entries of documents that are gone, looked for outside the write
    // lock (other processes store meanwhile).
    std::vector<std::int64_t> gone;
    sqlite3_stmt* each = nullptr;
    if (sqlite3_prepare_v2(writer.Db, "SELECT rowid, path FROM entries INDEXED BY entries_by_use",
                           -1, &each, nullptr) == SQLITE_OK) {
        std::string path;
        while (sqlite3_step(each) == SQLITE_ROW) {
            path.assign(ColumnBytes(each, 1));
            if (::access(path.c_str(), F_OK) != 0 && errno == ENOENT) {
                gone.push_back(sqlite3_column_int64(each, 0));
            }
        }
    }
    sqlite3_finalize(each);
    if (writer.Exec("BEGIN IMMEDIATE") != SQLITE_OK) {
        return;
    }
    sqlite3_stmt* remove = nullptr;
    sqlite3_prepare_v2(writer.Db, "DELETE FROM entries WHERE rowid=?1", -1, &remove, nullptr);
    const auto removeRows = [remove](const std::vector<std::int64_t>& rows) {
        for (const std::int64_t row : rows) {
            sqlite3_bind_int64(remove, 1, row);
            sqlite3_step(remove);
            sqlite3_reset(remove);
        }
    };
    removeRows(gone);
    // Then the least recently used, down to nine tenths, so that the next
    // stores do not trim again: as many as their sizes say, then again if
    // the pages freed were fewer.
    const std::uint64_t target = limit_ - limit_ / 10;
    sqlite3_stmt* oldest = nullptr;
    sqlite3_prepare_v2(writer.Db,
                       "SELECT rowid, stored FROM entries INDEXED BY entries_by_use ORDER BY used",
                       -1, &oldest, nullptr);
    for (int round = 0; remove != nullptr && oldest != nullptr && round < 8; ++round) {
        const std::uint64_t inUse = writer.BytesInUse();
        if (inUse <= target) {
            break;
        }
        std::vector<std::int64_t> rows;
        std::uint64_t freed = 0;
        while (freed < inUse - target && sqlite3_step(oldest) == SQLITE_ROW) {
            rows.push_back(sqlite3_column_int64(oldest, 0));
            freed += static_cast<std::uint64_t>(sqlite3_column_int64(oldest, 1));
        }
        sqlite3_reset(oldest);
        if (rows.empty()) {
            break;
        }
        removeRows(rows);
    }
    sqlite3_finalize(remove);
    sqlite3_finalize(oldest);
    if (writer.Exec("COMMIT") != SQLITE_OK) {
        writer.Exec("ROLLBACK");
        return;
    }
    // The pages freed are used again by the next entries (the file stays
    // near the limit, never above it); the log of writes is emptied.
    writer.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

void TTextCache::Clear() {
    Flush();
    std::lock_guard<std::mutex> lock(storeMutex_);
    {
        std::lock_guard<std::mutex> uses(usesMutex_);
        uses_.clear();
    }
    RemoveOldEntries(folder_);
    std::unique_ptr<TConnection> writer = Take(false);
    if (!writer) {
        return;
    }
    {
        // No reading of this process's holds the emptied pages back.
        std::lock_guard<std::mutex> pool(poolMutex_);
        for (const std::unique_ptr<TConnection>& idle : idle_) {
            idle->EndRead();
        }
    }
    writer->EndRead();
    // Emptied in place (another process may be using it), its pages given
    // back to the system when nobody else is reading it.
    if (writer->Exec("DELETE FROM entries") == SQLITE_OK) {
        writer->Exec("VACUUM");
        writer->Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    } else {
        writer.reset();
        RemoveDatabaseFiles(database_);
    }
    GiveBack(std::move(writer));
}

std::uint64_t TTextCache::Count(const char* query) {
    Flush();
    std::unique_ptr<TConnection> connection = Take(false);
    if (!connection) {
        return 0;
    }
    connection->EndRead();
    int rc = SQLITE_OK;
    const std::int64_t count = PragmaNumber(connection->Db, query, rc);
    GiveBack(std::move(connection));
    return count > 0 ? static_cast<std::uint64_t>(count) : 0;
}

std::uint64_t TTextCache::EntryCount() {
    return Count("SELECT count(*) FROM entries");
}

std::uint64_t TTextCache::TextBytes() {
    return Count("SELECT coalesce(sum(size + length(reason)), 0) FROM entries");
}

std::uint64_t TTextCache::SizeOnDisk() const {
    std::uint64_t total = 0;
    for (const char* suffix : {"", "-wal"}) {
        struct stat st;
        if (::lstat((database_ + suffix).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            total += static_cast<std::uint64_t>(st.st_size);
        }
    }
    return total;
}

std::uint64_t TextCacheSize() {
    if (TTextCache* cache = CurrentTextCache()) {
        return cache->TextBytes();
    }
    const std::string folder = DefaultTextCacheFolder();
    if (folder.empty()) {
        return 0;
    }
    TTextCache cache(folder, 0);
    return cache.TextBytes();
}

std::string DefaultTextCacheFolder() {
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

std::string ClearTextCache() {
    if (TTextCache* cache = CurrentTextCache()) {
        cache->Clear();
        return {};
    }
    const std::string folder = DefaultTextCacheFolder();
    if (folder.empty()) {
        return "cache dei testi estratti disattivata: né XDG_CACHE_HOME né HOME dicono dove "
               "tenerla";
    }
    TTextCache cache(folder, 0);
    if (!cache.Usable()) {
        return cache.Problem();
    }
    cache.Clear();
    return {};
}

TTextCache* CurrentTextCache() {
    return ProcessCache().get();
}

void SetTextCache(std::unique_ptr<TTextCache> cache) {
    ProcessCache() = std::move(cache);
}

std::string EnableTextCacheFromSettings() {
    const TInstallationSettings& settings = InstallationSettings();
    const std::string folder = DefaultTextCacheFolder();
    std::unique_ptr<TTextCache> cache;
    std::string problem;
    if (settings.Text("pdf_cache") != "off") {
        if (folder.empty()) {
            problem =
                "cache dei testi estratti disattivata: né XDG_CACHE_HOME né HOME dicono "
                "dove tenerla";
        } else {
            cache = std::make_unique<TTextCache>(
                folder, static_cast<std::uint64_t>(
                            std::max<std::int64_t>(settings.Number("pdf_cache_limit"), 0)));
            if (!cache->Usable()) {
                problem = cache->Problem();
                cache.reset();
            }
        }
    }
    SetTextCache(std::move(cache));
    return problem;
}

}  // namespace quelvano

// The text extracted from each document, kept between searches: a second
// search of the same folders extracts nothing that has not changed. One
// database (SQLite) in a private folder of the user's cache: an entry per
// document and maker of its text, written in a transaction, checked before it
// is trusted, the whole bounded in size. Readers and writers of several
// threads and processes share it.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

struct sqlite3;

namespace quelvano {

// What identifies one extraction: the document as it is now, and what made
// its text (an upgrade of a converter replaces its file, and with it size,
// time and inode; a reader in the program names its own version).
struct TTextCacheKey {
    std::string Path;  // absolute
    std::uint64_t Size = 0;
    std::int64_t ModifiedNs = 0;
    // The change time, which nobody can set: a document rewritten in place
    // with its old size and modification time is another document.
    std::int64_t ChangedNs = 0;
    std::uint64_t Inode = 0;
    std::uint64_t Device = 0;
    std::string Maker;  // path, size, time and inode of the converter's file

    bool operator==(const TTextCacheKey&) const = default;
};

// The key of a document and maker as they are now; none when the document
// cannot be looked at. A maker that is a file (a converter) is named by that
// file as it is now; any other name (a reader's) stands as it is.
std::optional<TTextCacheKey> TextCacheKeyFor(const std::string& document, const std::string& maker);
// The same of a document opened already, by its status (fstat).
std::optional<TTextCacheKey> TextCacheKeyFor(const std::string& document, const struct stat& status,
                                             const std::string& maker);

struct TCachedText {
    bool Converted = false;
    std::string Reason{};  // why it failed
    std::string Text{};    // what the maker made
    // The text of the document's first Pages pages only, each ended by a form
    // feed: the search that made it stopped there. 0: the whole text.
    std::uint64_t Pages = 0;
    // The whole text's most folded form (MostFoldedText), when it was kept:
    // a search that cannot find its text there need not read the text.
    std::string Folded{};
    // The text was not unpacked: its folded form cannot hold what is looked
    // for (Find's mayHold said so).
    bool RuledOut = false;
    // Of the pages kept, those without text but pictures whose words were
    // not read (scans).
    std::uint64_t PagesWithoutText = 0;

    bool Beginning() const { return Pages != 0; }
};

class TTextCache {
public:
    // The folder is created (owner only) when missing; one that others could
    // enter is emptied before it is made private. A link of the user's to a
    // folder of the user's stands for that folder. The database is made at
    // the first store.
    TTextCache(std::string folder, std::uint64_t limitBytes);
    ~TTextCache();
    TTextCache(const TTextCache&) = delete;
    TTextCache& operator=(const TTextCache&) = delete;

    // Whether the folder is ours and nobody else's: otherwise the cache must
    // not be used, and Problem says why in the user's words.
    bool Usable() const { return usable_; }
    const std::string& Problem() const { return problem_; }

    // The stored text of exactly this key; none when there is none or the
    // entry is damaged, of another version of the document, or the database
    // is not certainly ours (a link, a file of another user, with more than
    // one name, or that others may read or write), which is then removed.
    // mayHold, when given, is asked about the text's folded form first: when
    // it answers false, the text itself is not unpacked (RuledOut).
    std::optional<TCachedText> Find(
        const TTextCacheKey& key, const std::function<bool(std::string_view folded)>& mayHold = {});
    // Stores (replacing the document's older entry), then keeps the total
    // under the limit: entries of documents that no longer exist go first,
    // then the least recently used. The entry is written by a thread of the
    // cache, with those stored meanwhile; until then Find gives it all the
    // same.
    void Store(const TTextCacheKey& key, const TCachedText& text);
    // Waits until what was stored is written (or failed to be).
    void Flush();
    // Ends the reading of the connections that wait for lookups (they read
    // in one transaction for a moment): at the end of a run, so that an idle
    // process does not hold back the folding of the log of writes.
    void EndReading();
    // For a process about to end: writes what was stored, then leaves the
    // connections to the database for the system to close with the process
    // (closing a dozen costs more than a small search; what was written is
    // whole either way). The cache is not used after this.
    void LeaveOpenForExit();
    // Removes every entry.
    void Clear();
    // The first store that failed (a full disk) since the last call, as
    // "<database>: <reason>"; empty when none did. It does not wait for the
    // writer (the window asks on its main thread): what is still to be
    // written is told at the next call, or after Flush. A failed store leaves the older entry as it was and nothing
    // half-written.
    std::string TakeStoreFailure();

    const std::string& Folder() const { return folder_; }
    std::uint64_t Limit() const { return limit_; }
    // The bytes the database takes now, and those of the texts and reasons
    // it holds.
    std::uint64_t SizeOnDisk() const;
    std::uint64_t TextBytes();
    // How many entries it holds.
    std::uint64_t EntryCount();
    const std::string& DatabasePath() const { return database_; }

    // The time of a use, in seconds (tests set another clock).
    std::function<std::int64_t()> Clock;

private:
    struct TConnection;
    struct TPending;
    // A connection to the database as it is at its path now (another one
    // when it was replaced or emptied since); none when there is no database
    // (create false) or it cannot be made.
    std::unique_ptr<TConnection> Take(bool create);
    void GiveBack(std::unique_ptr<TConnection> connection);
    bool MakeDatabase();
    void KeepWithinLimit(TConnection& writer);
    void FlushUses(TConnection& writer);
    void NoteStoreFailure(const std::string& why);
    // The writer's loop, and one transaction of what waited.
    void WriteQueued();
    void WriteBatch(const std::vector<std::shared_ptr<TPending>>& batch);
    // An entry stored and not yet written.
    std::optional<TCachedText> Waiting(const TTextCacheKey& key);
    // A folded text ruled out: the entry without its text.
    static bool RuledOut(const std::string& folded,
                         const std::function<bool(std::string_view)>& mayHold) {
        return mayHold && !folded.empty() && !mayHold(folded);
    }
    // The number one query of the database answers; 0 without a database.
    std::uint64_t Count(const char* query);

    std::string folder_;
    std::string database_;
    std::uint64_t limit_;
    bool usable_ = false;
    std::string problem_;
    std::mutex poolMutex_;
    std::vector<std::unique_ptr<TConnection>> idle_;
    // One writer at a time in this process: the others wait here rather than
    // on the database's lock.
    std::mutex storeMutex_;
    std::mutex usesMutex_;
    std::vector<std::int64_t> uses_;     // entries read, their use to be written
    std::vector<std::int64_t> damaged_;  // entries found damaged, to be removed
    std::string storeFailure_;
    // What waits to be written, at most about this many bytes.
    static constexpr std::uint64_t kMostQueuedBytes = std::uint64_t{64} << 20;
    std::mutex queueMutex_;
    std::condition_variable queueMoved_;
    std::deque<std::shared_ptr<TPending>> queue_;
    std::unordered_map<std::string, std::shared_ptr<TPending>> waitingByWho_;
    std::atomic<std::size_t> waitingCount_{0};  // its size, read without the lock
    std::uint64_t queuedBytes_ = 0;
    bool writing_ = false;
    bool housekeeping_ = false;  // uses or damaged entries wait for the writer
    bool stopping_ = false;
    std::thread writer_;
};

// "$XDG_CACHE_HOME/quelvano" (an absolute one), else "~/.cache/quelvano";
// empty when neither can be known.
std::string DefaultTextCacheFolder();
// Empties the cache of this process, or the default folder when this process
// uses none (another copy may). Empty, or why the cache cannot be emptied (it
// is off: TTextCache::Problem).
std::string ClearTextCache();
// The bytes of the texts in the cache that ClearTextCache would empty.
std::uint64_t TextCacheSize();

// The cache searches use, or none.
TTextCache* CurrentTextCache();
void SetTextCache(std::unique_ptr<TTextCache> cache);
// Turns the cache on as the installation settings say ("pdf_cache",
// "pdf_cache_limit"), in the default folder; off when that folder cannot be
// made private to the user, and then the answer says why (empty otherwise,
// also when the settings turn it off).
std::string EnableTextCacheFromSettings();

}  // namespace quelvano

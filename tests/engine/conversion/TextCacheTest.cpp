// The cache of PDF text: what it gives back is exactly what a conversion
// gives, it never trusts an entry it cannot check, and it stays within bounds.
#include "TextCache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>
#include <atomic>

#include "FullDisk.h"
#include "InstallationSettings.h"
#include "KetivoRicerche.h"
#include "OdfBuilder.h"
#include "RunFoldersFixture.h"
#include "StartupValues.h"
#include "TestDir.h"

namespace quelvano {
namespace {

using test::TestDir;

// Gives the paths of the files directly in the folder, in no promised order. Here they are the
// files of a database and not one per document, so the tests count entries with EntryCount and use
// this for modes and for emptiness.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        out.push_back(e.path().string());
    }
    return out;
}

// SQL run on the cache's database from outside, as another program could.
void Tamper(const std::string& database, const std::string& sql) {
    // A connection of its own, apart from any the cache holds. sqlite3_open would create a missing
    // file, so a wrong path shows up only when the statement finds no table. The ASSERT leaves
    // this function alone, not the test that called it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// The results are made up by the test, and the maker's path is just a part of the key: no
// converter is run.
TEST(TextCache, GivesBackWhatWasStoredForExactlyThatDocument) {
    TestDir dir;
    const std::string doc = dir.File("a.pdf", "%PDF uno");
    TTextCache cache(dir.Path("cache/quelvano"), 1 << 20);
    struct stat st;
    ASSERT_EQ(::stat(dir.Path("cache/quelvano").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const TTextCacheKey key = *TextCacheKeyFor(doc, "/usr/bin/pdftotext");
    EXPECT_FALSE(cache.Find(key));
    // The constructor makes the folder, but a lookup that misses must not create a database in it.
    EXPECT_TRUE(Entries(cache.Folder()).empty());  // nothing made by looking
    // The explicit length keeps what follows the zero byte: 9 + 1 + 7 + 1 + 1 = 19, for "riga
    // uno\n", the zero, "binario", \xff and the last newline.
    const std::string text("riga uno\n\0binario\xff\n", 19);
    cache.Store(key, {true, "", text});
    // No Flush comes before this: a stored entry is counted, and found below, without the caller
    // having to wait for the writer.
    EXPECT_EQ(cache.EntryCount(), 1u);
    // Looks at whatever files are there, so any that SQLite keeps beside the database must be
    // private as well, since they can hold the same texts.
    for (const std::string& file : Entries(cache.Folder())) {
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
    }
    const auto hit = cache.Find(key);
    ASSERT_TRUE(hit);
    EXPECT_TRUE(hit->Converted);
    EXPECT_EQ(hit->Text, text);
    EXPECT_FALSE(hit->Beginning());

    // A failure is kept with its reason, in place of the document's older
    // entry; so is the beginning of a text.
    cache.Store(key, {false, "Command Line Error: Incorrect password", ""});
    EXPECT_EQ(cache.EntryCount(), 1u);
    EXPECT_FALSE(cache.Find(key)->Converted);
    EXPECT_EQ(cache.Find(key)->Reason, "Command Line Error: Incorrect password");
    // The fourth value is the number of pages, read back below as Pages. Left out, as in the first
    // store, it marks a whole text, for which Beginning() is false.
    cache.Store(key, {true, "", "pagina uno\f", 1});
    EXPECT_EQ(cache.Find(key)->Pages, 1u);
    EXPECT_EQ(cache.EntryCount(), 1u);

    // Another version of the document, or another maker: not this entry.
    for (auto changed : {&TTextCacheKey::Size, &TTextCacheKey::Inode, &TTextCacheKey::Device}) {
        TTextCacheKey other = key;
        ++(other.*changed);
        EXPECT_FALSE(cache.Find(other));
    }
    // The change time is part of the key beside the modification time, because a program can set
    // the latter back after rewriting a document, but not the former.
    for (auto changed : {&TTextCacheKey::ModifiedNs, &TTextCacheKey::ChangedNs}) {
        TTextCacheKey other = key;
        ++(other.*changed);
        EXPECT_FALSE(cache.Find(other));
    }
    TTextCacheKey otherMaker = key;
    otherMaker.Maker += "x";
    EXPECT_FALSE(cache.Find(otherMaker));
    EXPECT_TRUE(cache.Find(key));  // still there for the document as it is

    // Another copy of the program on the same folder sees it, and sees it
    // emptied, once it is written.
    cache.Flush();
    // A second cache on the same folder shares only the files with the first, so what it finds
    // must have come from the database. That is why Flush comes before it.
    TTextCache other(dir.Path("cache/quelvano"), 1 << 20);
    EXPECT_EQ(other.Find(key)->Text, "pagina uno\f");
    other.Clear();
    // The first cache must notice what the other one cleared and not answer from anything it still
    // remembers.
    EXPECT_FALSE(cache.Find(key));
    cache.Store(key, {true, "", "di nuovo\n"});
    cache.Flush();
    // The database emptied by the other cache still takes new entries, and these are seen in the
    // other direction too.
    ASSERT_TRUE(other.Find(key));
    EXPECT_EQ(other.Find(key)->Text, "di nuovo\n");
}

// Each case spoils what a first cache wrote, then a second one on the same folder must refuse it,
// start again and keep working.
TEST(TextCache, ADamagedEntryOrDatabaseIsNeverTrusted) {
    TestDir dir;
    const std::string doc = dir.File("a.pdf", "%PDF");
    const TTextCacheKey key = *TextCacheKeyFor(doc, "conv");
    // The first three cases alter the row, and the next two the numbers that SQLite keeps in the
    // file's header for the program that owns it. The last puts something that is no database in
    // its place.
    const struct {
        const char* Name;
        std::function<void(const std::string& database)> Damage;
    } cases[] = {
        {"a byte of the text changed",
         [](const std::string& db) {
             // Puts another byte in place of the fourth and keeps the rest, so the length is
             // unchanged and only a check of the content can notice.
             Tamper(db, "UPDATE entries SET body = substr(body, 1, 3) || x'7a' || "
                        "substr(body, 5)");
         }},
        {"another size", [](const std::string& db) { Tamper(db, "UPDATE entries SET size = size + 1"); }},
        {"a state of no kind", [](const std::string& db) { Tamper(db, "UPDATE entries SET state = 7"); }},
        {"a database of another program",
         [](const std::string& db) { Tamper(db, "PRAGMA application_id = 1234"); }},
        {"a database of another format",
         [](const std::string& db) { Tamper(db, "PRAGMA user_version = 99"); }},
        {"not a database at all",
         [](const std::string& db) {
             // The empty suffix is the database itself. Its write-ahead log and shared-memory file
             // go too, so that nothing of the old database is left beside the new file.
             for (const char* suffix : {"", "-wal", "-shm"}) {
                 std::filesystem::remove(db + suffix);
             }
             // Ends up with mode 0600, so that the file is refused for its content and not for
             // being readable by others.
             test::WriteFileBytes(db, std::string(8192, 'z'));
             ::chmod(db.c_str(), 0600);
         }},
    };
    for (const auto& c : cases) {
        // The folder is the same in every round, so each case after the first begins with the
        // database that the previous round had to make good.
        TTextCache cache(dir.Path("cache"), 1 << 20);
        cache.Store(key, {true, "", "il testo del documento\n"});
        ASSERT_TRUE(cache.Find(key)) << c.Name;
        // The entry has to be in the database before Damage runs, or the UPDATE would find no row
        // to change.
        cache.Flush();
        c.Damage(cache.DatabasePath());
        // A new cache has nothing in memory and must judge the files as they are on disk.
        TTextCache later(dir.Path("cache"), 1 << 20);
        EXPECT_FALSE(later.Find(key)) << c.Name;
        // Extracted again and stored again.
        later.Store(key, {true, "", "il testo di nuovo\n"});
        ASSERT_TRUE(later.Find(key)) << c.Name;
        EXPECT_EQ(later.Find(key)->Text, "il testo di nuovo\n") << c.Name;
        later.Flush();
        // A database that had to be put aside is not told as a failed store: the new text was
        // written.
        EXPECT_EQ(later.TakeStoreFailure(), "") << c.Name;
    }
}

// Two disks are filled at different moments: one before the database is made, the other when it
// already holds an entry.
TEST(TextCache, AFullDiskKeepsTheOlderEntryAndIsToldOnce) {
    TestDir dir;
    const std::string doc = dir.File("a.pdf", "%PDF");
    const TTextCacheKey key = *TextCacheKeyFor(doc, "conv");
    {
        // Full before there is a database: nothing is left behind.
        test::FullDisk disk(dir.Path("vuoto"));
        // The skip ends the whole test, so the second disk below needs no check of its own.
        if (!disk.Available()) {
            GTEST_SKIP() << "a small file system needs root to be mounted";
        }
        // The folder is made here, while there is still room; the database is not, since only a
        // store creates it. The cache is declared after the disk and so is destroyed before it.
        TTextCache cache(disk.Path("cache"), 1 << 20);
        disk.Fill();
        cache.Store(key, {true, "", std::string(50000, 't')});
        // Writes happen on the cache's own thread, so the failure can be relied on only after
        // Flush.
        cache.Flush();
        // rfind with position 0 tests whether the message begins with the database's path.
        EXPECT_EQ(cache.TakeStoreFailure().rfind(cache.DatabasePath() + ": ", 0), 0u);
        EXPECT_FALSE(cache.Find(key));
        // The folder alone remains: the failed attempt must take its unfinished database with it.
        EXPECT_EQ(disk.Names(), std::vector<std::string>{"cache"});
    }
    test::FullDisk disk(dir.Path("disco"));
    TTextCache cache(disk.Path("cache"), 1 << 20);
    cache.Store(key, {false, "Syntax Error", ""});
    // Puts the older entry on the disk while there is room. Without this it could still be waiting
    // when the disk fills up.
    cache.Flush();
    EXPECT_EQ(cache.TakeStoreFailure(), "");
    disk.Fill();
    // Has the same key as the older entry, which must be replaced only if all of this can be
    // written.
    cache.Store(key, {true, "", std::string(100000, 't')});
    cache.Store(*TextCacheKeyFor(dir.File("b.pdf", "%PDF"), "conv"),
                {true, "", std::string(100000, 'b')});
    cache.Flush();
    const std::string failure = cache.TakeStoreFailure();
    EXPECT_EQ(failure.rfind(cache.DatabasePath() + ": ", 0), 0u) << failure;  // the first one
    // Two stores failed, but taking the failure once clears it.
    EXPECT_EQ(cache.TakeStoreFailure(), "");
    ASSERT_TRUE(cache.Find(key));
    // The older reason comes back, not the text that could not be written, so Find agrees with
    // what is on disk.
    EXPECT_EQ(cache.Find(key)->Reason, "Syntax Error");
    EXPECT_EQ(cache.EntryCount(), 1u);
}

TEST(TextCache, StaysWithinItsLimitDroppingTheGoneAndTheLeastRecentlyUsed) {
    TestDir dir;
    // 400 << 10 is 409600 bytes. Four texts of 80000 take 320000; five take 400000 and leave only
    // 9600 for everything else in the database.
    constexpr std::uint64_t kLimit = 400 << 10;
    TTextCache cache(dir.Path("cache"), kLimit);  // about four entries fit
    std::int64_t now = 1'000'000;
    // The cache reads the time from a variable of the test, so hours pass by adding 3600 and no
    // file times need to be set back.
    cache.Clock = [&now] { return now; };
    std::vector<TTextCacheKey> keys;
    for (int i = 0; i < 6; ++i) {
        keys.push_back(*TextCacheKeyFor(dir.File("d" + std::to_string(i) + ".pdf", "%PDF"), "c"));
    }
    // Texts that do not pack smaller.
    const auto text = [](int i) {
        std::mt19937 bytes(static_cast<unsigned>(i));
        std::string made(80000, '\0');
        for (char& c : made) {
            c = static_cast<char>(bytes());
        }
        return made;
    };
    // Stored an hour apart; use is known to the hour.
    // (Each written before the clock moves: the cache's writer reads it.)
    for (int i = 0; i < 4; ++i) {
        cache.Store(keys[i], {true, "", text(i)});
        cache.Flush();
        now += 3600;
    }
    // This lookup moves the last use of keys[0] to 1014400. The oldest is then keys[1], at
    // 1003600, so it is the first to go when the next two texts need room.
    EXPECT_TRUE(cache.Find(keys[0]));  // used again: now the most recent
    now += 3600;
    cache.Store(keys[4], {true, "", text(4)});
    cache.Flush();
    now += 3600;
    cache.Store(keys[5], {true, "", text(5)});
    cache.Flush();
    // The limit is for the database; 64 << 10, or 65536 bytes, is allowed on top for the log,
    // which makes 475136 in all.
    EXPECT_LE(cache.SizeOnDisk(), kLimit + (64 << 10));  // and its log of writes
    EXPECT_EQ(cache.Find(keys[0])->Text, text(0));
    EXPECT_FALSE(cache.Find(keys[1]));  // the least recently used went first
    EXPECT_TRUE(cache.Find(keys[5]));

    // The entry of a document that no longer exists goes before any other.
    std::filesystem::remove(keys[5].Path);
    const std::uint64_t before = cache.EntryCount();
    now += 3600;
    // This adds an entry that was dropped before, so the count can stay the same or fall only if
    // at least one other makes room.
    cache.Store(keys[1], {true, "", text(1)});
    cache.Flush();
    EXPECT_LE(cache.EntryCount(), before);
    TTextCacheKey gone = keys[5];
    EXPECT_FALSE(cache.Find(gone));
    EXPECT_TRUE(cache.Find(keys[0]));
    EXPECT_TRUE(cache.Find(keys[1]));

    cache.Clear();
    EXPECT_EQ(cache.EntryCount(), 0u);
    // SQLite keeps the pages of deleted rows in the file for later use, so a small size shows that
    // Clear gives the space back and does not merely delete the rows.
    EXPECT_LT(cache.SizeOnDisk(), 64u << 10);
}

TEST(TextCache, TrustsOnlyADatabaseThatCanOnlyBeItsOwn) {
    TestDir dir;
    const std::string doc = dir.File("a.pdf", "%PDF");
    const TTextCacheKey key = *TextCacheKeyFor(doc, "conv");
    // A well-formed database with an entry for the key, made elsewhere: what
    // someone could plant.
    std::string planted;
    {
        // The inner block destroys this cache before its file is linked to or copied below, so
        // nobody has the database open by then.
        TTextCache elsewhere(dir.Path("altrove"), 1 << 20);
        elsewhere.Store(key, {true, "", "testo piantato\n"});
        planted = elsewhere.DatabasePath();
    }
    // Each Make leaves a database with valid content and changes what can be seen from outside:
    // its mode, its number of names, its kind or its owner.
    const struct {
        const char* Name;
        std::function<void(const std::string&)> Make;
        bool RootOnly;
    } cases[] = {
        {"readable by others", [](const std::string& db) { ::chmod(db.c_str(), 0644); }, false},
        {"a second name",
         [&](const std::string& db) { ::link(db.c_str(), dir.Path("secondo").c_str()); }, false},
        {"a link to a good database",
         [&](const std::string& db) {
             // The name must be free for create_symlink, and a log of the real database must not
             // be left beside a link to another one.
             for (const char* suffix : {"", "-wal", "-shm"}) {
                 std::filesystem::remove(db + suffix);
             }
             std::filesystem::create_symlink(planted, db);
         },
         false},
        {"another user's", [](const std::string& db) { ::chown(db.c_str(), 12345, 12345); }, true},
    };
    for (const auto& c : cases) {
        if (c.RootOnly && ::geteuid() != 0) {
            continue;  // only root can give a file away
        }
        // Clears the second name made by an earlier round; if there is none, remove does nothing.
        std::filesystem::remove(dir.Path("secondo"));
        std::string database;
        {
            // This cache lives only in the inner block, so Make works on a closed database and the
            // cache opened after it has to check the file anew.
            TTextCache cache(dir.Path("cache"), 1 << 20);
            cache.Store(key, {true, "", "testo vero\n"});
            ASSERT_TRUE(cache.Find(key)) << c.Name;
            database = cache.DatabasePath();
        }
        c.Make(database);
        TTextCache cache(dir.Path("cache"), 1 << 20);
        EXPECT_FALSE(cache.Find(key)) << c.Name;
        // symlink_status does not follow links, so this asks whether the name itself is gone. In
        // the case of the link, the database it points to is in another folder and still exists.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(database))) << c.Name;
    }
    // A folder that others could enter is emptied as it is made private.
    const std::string open = dir.Dir("aperta");
    // Placed under the very name the cache uses, this would be opened as its own if the folder
    // were only made private and not emptied.
    std::filesystem::copy_file(planted, open + "/testi.sqlite");
    // A file that is not part of the database has to go as well: the whole folder is emptied.
    test::WriteFileBytes(open + "/0123456789abcdef.pdftext", "una voce di prima");
    ::chmod(open.c_str(), 0777);
    TTextCache reopened(open, 1 << 20);
    ASSERT_TRUE(reopened.Usable());
    // Emptied by the constructor alone, before any Find or Store.
    EXPECT_TRUE(Entries(open).empty());
    struct stat st;
    ASSERT_EQ(::stat(open.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Many threads read and write at once (the run's workers), into a database
// made as they go: every answer is what was stored for that key, or none, and
// nothing stored is lost.
TEST(TextCache, ThreadsShareItWithoutMixingOrLosingEntries) {
    TestDir dir;
    std::vector<TTextCacheKey> keys;
    for (int i = 0; i < 40; ++i) {
        keys.push_back(*TextCacheKeyFor(dir.File("d" + std::to_string(i) + ".pdf", "%PDF"), "c"));
    }
    const auto text = [](int i) { return "testo del documento " + std::to_string(i) + "\n"; };
    // Ten new folders give ten chances for the threads to meet while the database is being
    // created.
    for (int fresh = 0; fresh < 10; ++fresh) {
        // 1 << 24 is 16 MiB, far above what 40 short texts need. Nothing is dropped for room, so a
        // missing entry is a lost one.
        TTextCache cache(dir.Path("cache" + std::to_string(fresh)), 1 << 24);
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                for (int round = 0; round < 50; ++round) {
                    // Threads start 7 keys apart and wrap at 40: thread 2 in round 27 takes (14 +
                    // 27) % 40 = 1. Together the storing rounds of the 8 threads reach all 40
                    // keys, on which the final count depends.
                    const int i = (t * 7 + round) % 40;
                    // 17 of the 50 rounds store and the others look up. A miss is accepted, since
                    // the key may not have been stored yet; only a text that belongs to another
                    // key is wrong.
                    if (round % 3 == 0) {
                        cache.Store(keys[i], {true, "", text(i)});
                    } else if (const auto hit = cache.Find(keys[i]); hit && hit->Text != text(i)) {
                        ++wrong;
                    }
                }
            });
        }
        for (std::thread& thread : threads) {
            // All threads must be done before the counter and the entries are checked, and before
            // the cache they refer to is destroyed.
            thread.join();
        }
        EXPECT_EQ(wrong.load(), 0);
        cache.Flush();
        EXPECT_EQ(cache.TakeStoreFailure(), "");
        // Several threads store the same key, and that must leave one entry and not more: 40 keys,
        // 40 entries.
        EXPECT_EQ(cache.EntryCount(), 40u) << fresh;
    }
}

// A cache folder moved elsewhere and left as a link is followed when the link
// and the folder are the user's own; otherwise the cache is off and says why.
TEST(TextCache, FollowsTheUsersOwnLinkAndSaysWhyItIsOffOtherwise) {
    TestDir dir;
    const std::string doc = dir.File("a.pdf", "%PDF");
    const TTextCacheKey key = *TextCacheKeyFor(doc, "conv");
    const std::string moved = dir.Dir("disco grande/quelvano");
    ::chmod(moved.c_str(), 0700);
    std::filesystem::create_symlink(moved, dir.Path("link"));
    {
        // Given the link's path, the cache must work as usual; the database turning up in the
        // moved folder shows that the link was followed and not replaced.
        TTextCache cache(dir.Path("link"), 1 << 20);
        ASSERT_TRUE(cache.Usable()) << cache.Problem();
        EXPECT_EQ(cache.Problem(), "");
        cache.Store(key, {true, "", "testo\n"});
        EXPECT_TRUE(cache.Find(key));
        EXPECT_EQ(cache.EntryCount(), 1u);
        EXPECT_TRUE(std::filesystem::exists(moved + "/testi.sqlite"));
    }
    // Each Make is called in its own round of the loop, so the obstacles appear one at a time.
    const struct {
        const char* Name;
        std::function<std::string()> Make;  // the folder given to the cache
        const char* Why;
        bool RootOnly;
    } cases[] = {
        {"a file", [&] { return dir.File("un file", "x"); }, "non è una cartella", false},
        {"a link to a file",
         [&] {
             // Relies on the case before, which made "un file".
             std::filesystem::create_symlink(dir.Path("un file"), dir.Path("link al file"));
             return dir.Path("link al file");
         },
         "non è una cartella", false},
        {"a link to nothing",
         [&] {
             // A link can be made to a name that does not exist, and nothing in this test makes
             // "nessuno".
             std::filesystem::create_symlink(dir.Path("nessuno"), dir.Path("link rotto"));
             return dir.Path("link rotto");
         },
         "è un collegamento a una cartella che non c'è", false},
        {"a link to another user's folder",
         [&] {
             // The link stays the user's own and only the folder behind it changes hands, the
             // reverse of the next case.
             const std::string other = dir.Dir("altrui");
             ::chown(other.c_str(), 12345, 12345);
             std::filesystem::create_symlink(other, dir.Path("link altrui"));
             return dir.Path("link altrui");
         },
         "è un collegamento a una cartella di un altro utente", true},
        {"another user's link",
         [&] {
             // Points to the folder already accepted through the user's own link, so only the
             // owner of this link differs. lchown acts on the link; chown would have changed the
             // folder behind it.
             std::filesystem::create_symlink(moved, dir.Path("link di altri"));
             ::lchown(dir.Path("link di altri").c_str(), 12345, 12345);
             return dir.Path("link di altri");
         },
         "è un collegamento di un altro utente", true},
        {"another user's folder",
         [&] {
             const std::string other = dir.Dir("cartella altrui");
             ::chown(other.c_str(), 12345, 12345);
             return other;
         },
         "appartiene a un altro utente", true},
    };
    for (const auto& c : cases) {
        if (c.RootOnly && ::geteuid() != 0) {
            continue;  // only root can give a file away
        }
        const std::string folder = c.Make();
        TTextCache cache(folder, 1 << 20);
        EXPECT_FALSE(cache.Usable()) << c.Name;
        // The path in the message is the one given to the cache, even when the trouble lies in
        // what a link points to.
        EXPECT_EQ(cache.Problem(),
                  "cache dei testi estratti disattivata: \"" + folder + "\" " + c.Why)
            << c.Name;
    }
}

// The cache behind RicercaPerEstensione: a converter that counts its runs.
class CachedPdfSearch : public test::RunFoldersFixture {
protected:
    // The converter logs a line before doing anything else, so refused documents are counted too.
    // One containing "niente" fails with a syntax error; any other is printed as it is and becomes
    // its own text. The cache needs temp_, so the fixture is set up first.
    void SetUp() override {
        test::RunFoldersFixture::SetUp();
        log_ = docs_.Path("runs");
        converter_ = UseConverter(
            "echo run >> '" + log_ +
            "'\nif grep -q niente \"$2\"; then echo 'Syntax Error: rotto' >&2; exit 1; fi\n"
            "cat \"$2\"\n");
        SetTextCache(std::make_unique<TTextCache>(temp_.Path("cache"), 1 << 20));
    }
    // Undoes SetUp backwards: the cache is dropped first, then the fixture on whose folder it
    // works.
    void TearDown() override {
        SetTextCache(nullptr);
        test::RunFoldersFixture::TearDown();
    }
    // Each call uses a new TRicerche, so a search that does not convert can have its text only
    // from the cache. PrepareSearchText must come first. Outcome and message are returned together
    // to be compared at once, and the place goes to lastFound_.
    std::pair<TSearchOutcome, std::string> Search(const std::string& file,
                                                  const std::string& text) {
        TRicerche r;
        r.PrepareSearchText(text);
        r.RicercaPerEstensione(file);
        lastFound_ = r.Found;
        return {r.Outcome, r.ErrorMessage};
    }
    // Counts the newlines in the log, one for each run, successful or not.
    int Runs() const {
        const std::string log = test::ReadFileBytes(log_);
        return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
    }

    std::string log_, converter_;
    TFoundPlace lastFound_;
};

TEST_F(CachedPdfSearch, AWarmSearchGivesWhatAConversionGaveWithoutConverting) {
    const std::string found = docs_.File("trovato.pdf", "riga\n\fla parola cercata\n");
    const std::string broken = docs_.File("rotto.pdf", "niente");
    for (const auto& [file, text] :
         {std::pair{found, "parola cercata"}, {found, "assente"}, {broken, "parola"}}) {
        // Counted anew for each pair, since the log grows through the whole test.
        const int before = Runs();
        const auto cold = Search(file, text);
        const TFoundPlace coldPlace = lastFound_;
        const int afterCold = Runs();
        const auto warm = Search(file, text);
        EXPECT_EQ(warm, cold) << file << " " << text;
        // The page breaks are in the kept text: the same place and words.
        EXPECT_EQ(lastFound_, coldPlace) << file << " " << text;
        EXPECT_EQ(Runs(), afterCold) << "converted again: " << file;
        // The second pair reuses the text kept by the first, so its cold search converts 0 times;
        // the other two convert once.
        EXPECT_LE(afterCold - before, 1);
    }
    Search(found, "PAROLA");
    // "riga" is on the first page, which the form feed ends, so the words are on page 2. They are
    // found although the search is in capitals.
    EXPECT_EQ(lastFound_.Place, (TMatchPlace{TPlaceKind::Page, 2, {}}));
    EXPECT_EQ(lastFound_.Snippet.Text, "riga la parola cercata");
    // The converter's reason is kept with the failure, so a search for another word still gets the
    // full message.
    EXPECT_EQ(Search(broken, "x").second,
              "Errore nell'apertura del file: \"" + broken + "\"  (non è un file PDF)");
}

TEST_F(CachedPdfSearch, AChangedDocumentIsConvertedAgain) {
    const std::string doc = docs_.File("doc.pdf", "prima versione\n");
    EXPECT_EQ(Search(doc, "prima").first, TSearchOutcome::soFound);
    EXPECT_EQ(Runs(), 1);
    // Same size and time, another file (a copy renamed over it).
    struct stat st;
    ::stat(doc.c_str(), &st);
    // With two spaces this is 15 bytes long, like the text it replaces, so size and modification
    // time are the same and the file's identity has to tell.
    test::WriteFileBytes(docs_.Path("nuovo.tmp"), "dopo  versione\n");
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, docs_.Path("nuovo.tmp").c_str(), times, 0);
    std::filesystem::rename(docs_.Path("nuovo.tmp"), doc);
    // A kept copy of the first version would still contain "prima".
    EXPECT_EQ(Search(doc, "prima").first, TSearchOutcome::soNotFound);
    EXPECT_EQ(Runs(), 2);
    // Another time only.
    ::utimensat(AT_FDCWD, doc.c_str(), nullptr, 0);
    // The content is the same as before, but a new modification time alone is enough to convert
    // again.
    EXPECT_EQ(Search(doc, "dopo").first, TSearchOutcome::soFound);
    EXPECT_EQ(Runs(), 3);
    EXPECT_EQ(Search(doc, "dopo").first, TSearchOutcome::soFound);
    EXPECT_EQ(Runs(), 3);
    // Rewritten in place, same inode, size and modification time (cp -p):
    // only the change time tells.
    ::stat(doc.c_str(), &st);
    test::WriteFileBytes(doc, "terza versione\n");
    // Taken from the stat made before the rewrite. Putting these times back hides the change from
    // the modification time but updates the change time.
    const timespec same[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, doc.c_str(), same, 0);
    // The text kept until now says "dopo", so finding "terza" needs a fourth conversion.
    EXPECT_EQ(Search(doc, "terza").first, TSearchOutcome::soFound);
    EXPECT_EQ(Runs(), 4);
}

TEST_F(CachedPdfSearch, OnlyTheConvertersOwnVerdictIsKept) {
    // Replaces the converter but not the cache. Each document contains a single word that selects
    // its branch, and the log line comes first, so even the runs ended by a signal are counted.
    // pdf_timeout = 1 cuts "lento" short in its sleep of 5 seconds.
    UseConverter("echo run >> '" + log_ +
                     "'\ncase \"$(cat \"$2\")\" in\n"
                     "protetto) echo 'Command Line Error: Incorrect password' >&2; exit 1;;\n"
                     "muto) exit 1;;\n"
                     "assente) echo 'bash: pdftotext: command not found' >&2; exit 127;;\n"
                     "ucciso) kill -KILL $$;;\n"
                     "lento) sleep 5;;\n"
                     "memoria) echo 'Out of memory' >&2; kill -ABRT $$;;\n"
                     "senza-mappe) echo 'testo senza i caratteri giapponesi'; echo \"Syntax "
                     "Error: Missing language pack for 'Adobe-Japan1' mapping\" >&2;;\n"
                     "*) cat \"$2\";;\nesac\n",
                 "pdf_timeout = 1\n");
    // Kept are a clean text and a refusal with the converter's own reason. The others say nothing
    // lasting about the document: silence, a command not found, a kill, a timeout, lack of memory,
    // or a text lacking characters for want of a language pack.
    const struct {
        const char* Content;
        bool Kept;
    } cases[] = {
        {"testo", true},   {"protetto", true}, {"muto", false},    {"assente", false},
        {"ucciso", false}, {"lento", false},   {"memoria", false}, {"senza-mappe", false},
    };
    for (const auto& c : cases) {
        const std::string doc = docs_.File(std::string(c.Content) + ".pdf", c.Content);
        const int before = Runs();
        const auto first = Search(doc, "testo");
        const auto second = Search(doc, "testo");
        EXPECT_EQ(second, first) << c.Content;
        // A difference of 1 means that the second search was answered from the cache, and 2 that
        // it had to convert again.
        EXPECT_EQ(Runs() - before, c.Kept ? 1 : 2) << c.Content;
    }
}

}  // namespace
}  // namespace quelvano

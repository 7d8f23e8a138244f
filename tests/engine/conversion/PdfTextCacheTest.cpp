// The cache of PDF text: what it gives back is exactly what a conversion
// gives, it never trusts an entry it cannot check, and it stays within bounds.
#include "PdfTextCache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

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

// Lists the full paths directly inside the folder, hidden files included, without entering
// subfolders. directory_iterator promises no order, so [0] makes sense only once a single entry
// has been asserted. A missing folder makes it throw, so an empty result also shows that the
// folder itself is there.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        out.push_back(e.path().string());
    }
    return out;
}

// Nothing is converted here: the converter's path is just one more part of the key, and the
// results are made up by the test and handed to Store.
TEST(PdfTextCache, GivesBackWhatWasStoredForExactlyThatDocument) {
    TestDir dir;
    const std::string doc = dir.File("a.pdf", "%PDF uno");
    // Neither level of cache/quelvano exists yet, so the constructor has to make both. The limit,
    // 1 << 20 or 1048576 bytes, is far above what is stored here, so nothing is dropped for lack
    // of room.
    TPdfTextCache cache(dir.Path("cache/quelvano"), 1 << 20);
    struct stat st;
    ASSERT_EQ(::stat(dir.Path("cache/quelvano").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const TPdfCacheKey key = *PdfCacheKeyFor(doc, "/usr/bin/pdftotext");
    EXPECT_FALSE(cache.Find(key));
    // The length must be given, or the string would end at the zero byte: 9 bytes for "riga
    // uno\n", 1 for the zero, 7 for "binario", 1 for \xff and 1 for the last newline make 19.
    const std::string text("riga uno\n\0binario\xff\n", 19);
    cache.Store(key, {true, "", text});
    // One document makes one file, so a count of 1 also shows that no temporary file stays behind
    // after a store.
    ASSERT_EQ(Entries(cache.Folder()).size(), 1u);
    ASSERT_EQ(::stat(Entries(cache.Folder())[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const auto hit = cache.Find(key);
    ASSERT_TRUE(hit);
    EXPECT_TRUE(hit->Converted);
    EXPECT_EQ(hit->Text, text);

    // A failure is kept with its reason, in place of the document's older entry.
    cache.Store(key, {false, "Command Line Error: Incorrect password", ""});
    EXPECT_EQ(Entries(cache.Folder()).size(), 1u);
    EXPECT_FALSE(cache.Find(key)->Converted);
    EXPECT_EQ(cache.Find(key)->Reason, "Command Line Error: Incorrect password");

    // Another version of the document, or another converter: not this entry.
    for (auto changed : {&TPdfCacheKey::Size, &TPdfCacheKey::Inode, &TPdfCacheKey::Device}) {
        TPdfCacheKey other = key;
        ++(other.*changed);
        EXPECT_FALSE(cache.Find(other));
    }
    TPdfCacheKey newer = key;
    // One nanosecond is enough: times are compared exactly, with no tolerance.
    newer.ModifiedNs += 1;
    EXPECT_FALSE(cache.Find(newer));
    TPdfCacheKey otherConverter = key;
    otherConverter.Converter += "x";
    EXPECT_FALSE(cache.Find(otherConverter));
    // The lookups that missed must leave the entry in place. A key that does not match is no sign
    // of damage, unlike the broken entries of the next test, which Find removes.
    EXPECT_TRUE(cache.Find(key));  // still there for the document as it is
}

// The bytes of one good entry are altered in a different way each round and written to the path
// where the cache looks for that key. Find must answer nothing and delete the file.
TEST(PdfTextCache, ADamagedEntryIsNeverTrusted) {
    TestDir dir;
    const std::string doc = dir.File("a.pdf", "%PDF");
    TPdfTextCache cache(dir.Path("cache"), 1 << 20);
    const TPdfCacheKey key = *PdfCacheKeyFor(doc, "conv");
    cache.Store(key, {true, "", "il testo del documento\n"});
    const std::string entry = cache.EntryPath(key);
    // Read before the loop, because Find deletes the file in each round and every damaged form is
    // built from these bytes.
    const std::string good = test::ReadFileBytes(entry);
    // The damaged forms are built once, when the array is made. The one for the older format
    // replaces the first 19 bytes, as many as "QUELVANO-PDF-TEXT 1" has, and leaves the rest of
    // the entry as it was.
    const struct {
        const char* Name;
        std::string Bytes;
    } damaged[] = {
        {"truncated", good.substr(0, good.size() - 10)},
        {"one byte changed",
         [&] {
             std::string b = good;
             // Only one letter changes and the length stays the same, so a check of sizes would
             // not notice. It relies on the text lying unpacked in the entry: otherwise find would
             // give npos, which is no valid index.
             b[b.find("testo")] = 'T';
             return b;
         }()},
        {"the older format", "QUELVANO-PDF-TEXT 1" + good.substr(19)},
        {"empty", ""},
        {"longer than it says", good + "x"},
    };
    for (const auto& d : damaged) {
        test::WriteFileBytes(entry, d.Bytes);
        EXPECT_FALSE(cache.Find(key)) << d.Name;
        EXPECT_FALSE(std::filesystem::exists(entry)) << d.Name;  // converted again
    }
}

TEST(PdfTextCache, AFullDiskKeepsTheOlderEntryAndIsToldOnce) {
    TestDir dir;
    test::FullDisk disk(dir.Path("disco"));
    // Without the mounted file system there is no disk that can be filled, so the test is skipped
    // rather than passed.
    if (!disk.Available()) {
        GTEST_SKIP() << "a small file system needs root to be mounted";
    }
    const std::string doc = dir.File("a.pdf", "%PDF");
    TPdfTextCache cache(disk.Path("cache"), 1 << 20);
    const TPdfCacheKey key = *PdfCacheKeyFor(doc, "conv");
    // Stored while there is still room: this is the older entry that must outlive the failed store
    // of the same key below.
    cache.Store(key, {false, "Syntax Error", ""});
    EXPECT_EQ(cache.TakeStoreFailure(), "");
    disk.Fill();
    // These 50000 bytes find no room. The older entry can survive only if the new one does not
    // overwrite it before it is completely written.
    cache.Store(key, {true, "", std::string(50000, 't')});
    // A second failure, for another document. b.pdf itself is written in the test's own folder,
    // not on the full disk, so its key can still be made.
    cache.Store(*PdfCacheKeyFor(dir.File("b.pdf", "%PDF"), "conv"), {true, "", "b"});
    const std::string failure = cache.TakeStoreFailure();
    // rfind with position 0 looks only at the start of the string, so this reads "begins with".
    // The path is that of the first key, so the later failure has not replaced the first.
    EXPECT_EQ(failure.rfind(cache.EntryPath(key) + ": ", 0), 0u) << failure;  // the first one
    // Taking the failure also clears it, so a second call has nothing to tell.
    EXPECT_EQ(cache.TakeStoreFailure(), "");
    ASSERT_TRUE(cache.Find(key));
    EXPECT_EQ(cache.Find(key)->Reason, "Syntax Error");
    // A count of 2 also means that the failed writes left no partial file taking up the full disk.
    EXPECT_EQ(disk.Names().size(), 2u);  // the folder and the older entry
}

TEST(PdfTextCache, StaysWithinItsLimitDroppingTheLeastRecentlyUsed) {
    TestDir dir;
    // Three entries of about 1024 bytes take some 3072 and fit in 4000; a fourth would bring them
    // to about 4096, so one has to go.
    TPdfTextCache cache(dir.Path("cache"), 4000);  // three entries of about 1 KiB fit
    std::vector<TPdfCacheKey> keys;
    for (int i = 0; i < 4; ++i) {
        // Each key needs a real file, since the optional is dereferenced unchecked. The contents
        // are alike, but the paths keep the keys apart.
        keys.push_back(*PdfCacheKeyFor(dir.File("d" + std::to_string(i) + ".pdf", "%PDF"), "c"));
    }
    const std::string text(900, 'x');
    // Stored four, three and two hours ago; use is known to the hour.
    for (int i = 0; i < 3; ++i) {
        cache.Store(keys[i], {true, "", text});
        // For i = 0, 1, 2 this gives 4, 3 and 2 hours ago. Setting back the entry file's own times
        // stands in for waiting, since they are what the cache goes by when it judges how recent a
        // use was.
        const timespec then{::time(nullptr) - (4 - i) * 3600, 0};
        const timespec times[2] = {then, then};
        ::utimensat(AT_FDCWD, cache.EntryPath(keys[i]).c_str(), times, 0);
    }
    // Find is not a plain read: it also marks the entry as used. Without this call keys[0], four
    // hours old, would be the first to go at the next store.
    EXPECT_TRUE(cache.Find(keys[0]));  // used again: now the most recent
    cache.Store(keys[3], {true, "", text});
    EXPECT_LE(cache.SizeOnDisk(), 4000u);
    EXPECT_TRUE(cache.Find(keys[0]));
    EXPECT_FALSE(cache.Find(keys[1]));  // the least recently used went first
    EXPECT_TRUE(cache.Find(keys[3]));

    // The entry of a document that no longer exists goes before any other.
    std::filesystem::remove(keys[3].Path);
    cache.Store(keys[1], {true, "", text});
    EXPECT_FALSE(std::filesystem::exists(cache.EntryPath(keys[3])));
    EXPECT_TRUE(cache.Find(keys[0]));

    // Clear takes out the entries but leaves the folder, or listing it here would throw.
    cache.Clear();
    EXPECT_TRUE(Entries(cache.Folder()).empty());

    // An entry being written by another thread is neither counted nor removed.
    const std::string writing = cache.EntryPath(keys[0]) + ".a1b2c3d4e5f60718";
    // At 10000 bytes this file alone is past the limit of 4000. If it were counted, the store
    // below could not keep its own entry.
    test::WriteFileBytes(writing, std::string(10000, 'w'));
    cache.Store(keys[1], {true, "", text});
    EXPECT_TRUE(std::filesystem::exists(writing));
    EXPECT_TRUE(cache.Find(keys[1]));
}

TEST(PdfTextCache, TrustsOnlyEntriesThatCanOnlyBeItsOwn) {
    TestDir dir;
    const std::string doc = dir.File("a.pdf", "%PDF");
    TPdfTextCache cache(dir.Path("cache"), 1 << 20);
    const TPdfCacheKey key = *PdfCacheKeyFor(doc, "conv");
    // The path follows from the key alone, so it can be asked for before anything is stored.
    const std::string entry = cache.EntryPath(key);
    // A well-formed entry for the key, made elsewhere: what someone could plant.
    TPdfTextCache elsewhere(dir.Path("altrove"), 1 << 20);
    elsewhere.Store(key, {true, "", "testo piantato\n"});
    const std::string planted = elsewhere.EntryPath(key);
    // Each Make spoils a good entry in one way and leaves its content valid: only the file's mode,
    // link count, kind or owner can give it away.
    const struct {
        const char* Name;
        std::function<void()> Make;
    } cases[] = {
        {"readable by others", [&] { ::chmod(entry.c_str(), 0644); }},
        {"a second name", [&] { ::link(entry.c_str(), dir.Path("secondo").c_str()); }},
        {"a link to a good entry",
         [&] {
             // create_symlink fails if the name is taken, so the real entry has to go first.
             std::filesystem::remove(entry);
             std::filesystem::create_symlink(planted, entry);
         }},
        {"another user's", [&] { ::chown(entry.c_str(), 12345, 12345); }},
    };
    for (const auto& c : cases) {
        // The second name left by an earlier round goes first, so that link can make it again;
        // removing a name that is not there is no error.
        std::filesystem::remove(dir.Path("secondo"));
        cache.Store(key, {true, "", "testo vero\n"});
        // Shows that the entry was accepted just before Make, so the miss below comes from what
        // Make did.
        ASSERT_TRUE(cache.Find(key)) << c.Name;
        c.Make();
        if (std::string(c.Name) == "another user's" && ::geteuid() != 0) {
            continue;  // only root can give a file away
        }
        EXPECT_FALSE(cache.Find(key)) << c.Name;
        // symlink_status looks at the link itself. A plain exists would follow it to the entry in
        // the other folder, or call a link to nothing missing, and could not tell whether the link
        // was removed.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(entry))) << c.Name;
    }
    // A folder that others could enter is emptied as it is made private.
    const std::string open = dir.Dir("aperta");
    std::filesystem::copy_file(planted,
                               open + "/" + std::filesystem::path(entry).filename().string());
    ::chmod(open.c_str(), 0777);
    // Opening the folder is enough: the entry is gone before Find or Store is called. The cache
    // stays usable, since a folder of the user's own can be put right.
    TPdfTextCache reopened(open, 1 << 20);
    ASSERT_TRUE(reopened.Usable());
    EXPECT_TRUE(Entries(open).empty());
    struct stat st;
    ASSERT_EQ(::stat(open.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A cache folder moved elsewhere and left as a link is followed when the link
// and the folder are the user's own; otherwise the cache is off and says why.
TEST(PdfTextCache, FollowsTheUsersOwnLinkAndSaysWhyItIsOffOtherwise) {
    TestDir dir;
    const std::string doc = dir.File("a.pdf", "%PDF");
    const TPdfCacheKey key = *PdfCacheKeyFor(doc, "conv");
    const std::string moved = dir.Dir("disco grande/quelvano");
    ::chmod(moved.c_str(), 0700);
    std::filesystem::create_symlink(moved, dir.Path("link"));
    {
        // The cache is given the link, and the count of entries in the moved folder shows that the
        // store went through it.
        TPdfTextCache cache(dir.Path("link"), 1 << 20);
        ASSERT_TRUE(cache.Usable()) << cache.Problem();
        EXPECT_EQ(cache.Problem(), "");
        cache.Store(key, {true, "", "testo\n"});
        EXPECT_TRUE(cache.Find(key));
        EXPECT_EQ(Entries(moved).size(), 1u);
    }
    // The lambdas run in the loop below, one per round, so each obstacle is made just before the
    // cache meets it.
    const struct {
        const char* Name;
        std::function<std::string()> Make;  // the folder given to the cache
        const char* Why;
        bool RootOnly;
    } cases[] = {
        {"a file", [&] { return dir.File("un file", "x"); }, "non è una cartella", false},
        {"a link to a file",
         [&] {
             // The file it points to was made by the case before, so the order of the two matters.
             std::filesystem::create_symlink(dir.Path("un file"), dir.Path("link al file"));
             return dir.Path("link al file");
         },
         "non è una cartella", false},
        {"a link to nothing",
         [&] {
             // create_symlink does not ask whether the target exists, and nothing here ever makes
             // "nessuno".
             std::filesystem::create_symlink(dir.Path("nessuno"), dir.Path("link rotto"));
             return dir.Path("link rotto");
         },
         "è un collegamento a una cartella che non c'è", false},
        {"a link to another user's folder",
         [&] {
             const std::string other = dir.Dir("altrui");
             ::chown(other.c_str(), 12345, 12345);
             std::filesystem::create_symlink(other, dir.Path("link altrui"));
             return dir.Path("link altrui");
         },
         "è un collegamento a una cartella di un altro utente", true},
        {"another user's link",
         [&] {
             // The folder behind this link is the user's own, so only the link's owner is at
             // fault. lchown changes the link itself, where chown would follow it and give away
             // the moved folder.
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
        TPdfTextCache cache(folder, 1 << 20);
        EXPECT_FALSE(cache.Usable()) << c.Name;
        // The message names the folder as it was given, so for a link it shows the link's path and
        // not its target.
        EXPECT_EQ(cache.Problem(),
                  "cache dei PDF disattivata: \"" + folder + "\" " + c.Why)
            << c.Name;
    }
}

// The cache behind RicercaPerEstensione: a converter that counts its runs.
class CachedPdfSearch : public test::RunFoldersFixture {
protected:
    // The script adds a line to the log on every run, even one that fails, then either refuses a
    // document containing "niente" or prints the document as its own text. The cache goes in after
    // the fixture's set-up, because its folder lies in temp_.
    void SetUp() override {
        test::RunFoldersFixture::SetUp();
        log_ = docs_.Path("runs");
        converter_ = UseConverter(
            "echo run >> '" + log_ +
            "'\nif grep -q niente \"$2\"; then echo 'Syntax Error: rotto' >&2; exit 1; fi\n"
            "cat \"$2\"\n");
        SetPdfTextCache(std::make_unique<TPdfTextCache>(temp_.Path("cache"), 1 << 20));
    }
    // The cache is taken away before the fixture is torn down, in the reverse order of SetUp, so
    // that it does not stay in use for later tests.
    void TearDown() override {
        SetPdfTextCache(nullptr);
        test::RunFoldersFixture::TearDown();
    }
    // A new TRicerche serves each search, so nothing but the cache can carry over from one to the
    // next. The text must be prepared before the file is searched; the place found is left in
    // lastFound_.
    std::pair<TSearchOutcome, std::string> Search(const std::string& file,
                                                  const std::string& text) {
        TRicerche r;
        r.PrepareSearchText(text);
        r.RicercaPerEstensione(file);
        lastFound_ = r.Found;
        return {r.Outcome, r.ErrorMessage};
    }
    // One newline in the log is one run of the converter. The tests compare counts before and
    // after a search to learn whether it converted.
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
        const int before = Runs();
        const auto cold = Search(file, text);
        const TFoundPlace coldPlace = lastFound_;
        const int afterCold = Runs();
        const auto warm = Search(file, text);
        EXPECT_EQ(warm, cold) << file << " " << text;
        // The page breaks are in the kept text: the same place and words.
        EXPECT_EQ(lastFound_, coldPlace) << file << " " << text;
        EXPECT_EQ(Runs(), afterCold) << "converted again: " << file;
        // At most 1 and not exactly 1: the second pair searches trovato.pdf again for another
        // word, and its text is already kept from the first.
        EXPECT_LE(afterCold - before, 1);
    }
    Search(found, "PAROLA");
    // The form feed after "riga\n" ends page 1, so the match is on page 2. The capitals in the
    // search show that case is ignored.
    EXPECT_EQ(lastFound_.Place, (TMatchPlace{TPlaceKind::Page, 2, {}}));
    // The newline and the form feed between "riga" and "la" come out as a single space.
    EXPECT_EQ(lastFound_.Snippet.Text, "riga la parola cercata");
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
    // The two spaces keep the size at 15 bytes, the same as "prima versione\n", so the size cannot
    // tell the files apart.
    test::WriteFileBytes(docs_.Path("nuovo.tmp"), "dopo  versione\n");
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, docs_.Path("nuovo.tmp").c_str(), times, 0);
    std::filesystem::rename(docs_.Path("nuovo.tmp"), doc);
    // The old text would still answer soFound, so soNotFound proves that the new file was read.
    EXPECT_EQ(Search(doc, "prima").first, TSearchOutcome::soNotFound);
    EXPECT_EQ(Runs(), 2);
    // Another time only.
    ::utimensat(AT_FDCWD, doc.c_str(), nullptr, 0);
    EXPECT_EQ(Search(doc, "dopo").first, TSearchOutcome::soFound);
    EXPECT_EQ(Runs(), 3);
    // Nothing changed since the last search, so the count stays at 3: the entry made for the new
    // time is used.
    EXPECT_EQ(Search(doc, "dopo").first, TSearchOutcome::soFound);
    EXPECT_EQ(Runs(), 3);
    // Rewritten in place, same inode, size and modification time (cp -p):
    // only the change time tells.
    ::stat(doc.c_str(), &st);
    test::WriteFileBytes(doc, "terza versione\n");
    // The times noted before the rewrite are put back after it. That very act moves the change
    // time, which utimensat cannot set to a chosen value.
    const timespec same[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, doc.c_str(), same, 0);
    EXPECT_EQ(Search(doc, "terza").first, TSearchOutcome::soFound);
    EXPECT_EQ(Runs(), 4);
}

TEST_F(CachedPdfSearch, OnlyTheConvertersOwnVerdictIsKept) {
    // Takes the place of the converter from SetUp, while the cache stays. The content of the
    // document picks the branch, and the run is logged before it, so killed and failed runs count
    // too. With a limit of one second, "lento" never gets to the end of its sleep.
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
    // A failure is kept only when the converter itself gave a reason about the document. No
    // message, a missing command, a signal or a timeout may pass, and a text made without its
    // language pack may come out better later.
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
        // For a kept result the first search converts and the second does not, which makes 1;
        // otherwise both convert, which makes 2. The answers must be equal either way.
        EXPECT_EQ(Runs() - before, c.Kept ? 1 : 2) << c.Content;
    }
}

}  // namespace
}  // namespace quelvano

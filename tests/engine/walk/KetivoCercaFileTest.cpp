// The enumerator on temporary trees.
#include "KetivoCercaFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <filesystem>
#include <string>
#include <vector>

#include "TestDir.h"

namespace quelvano {
namespace {

using test::TestDir;

// The list and the notifications are kept apart because their orders differ: the list comes out
// sorted, while the notifications follow the walk.
struct Listing {
    std::vector<std::string> Files;    // the run file list, in its order
    std::vector<std::string> Entered;  // pkDirectoryEntered, in order
    std::vector<std::string> Added;    // pkFileAdded, in order
    std::vector<std::pair<std::string, int>> Unreadable;  // folder, errno
};

// Runs one walk and records what it listed and what it reported through its callbacks. With null
// exclusions the finder keeps the ones it was constructed with, which the trash folder test
// depends on; a given vector replaces them.
Listing Enumerate(const std::string& searchPath, const std::string& masks = "*.odt;*.txt;",
                  bool subdirectories = true,
                  const std::vector<std::string>* exclusions = nullptr) {
    TRunFileList list;
    Listing out;
    TNewCercaFile finder;
    if (exclusions != nullptr) {
        finder.Exclusions = *exclusions;
    }
    // False keeps a start directory that lies inside another one, so that a test can walk both.
    // With true, the inner one would be merged into the outer.
    finder.SearchPath = TNewCercaFile::StartDirectories(searchPath, false);
    finder.Masks = masks;
    finder.IncludeSubdirectories = subdirectories;
    finder.FileList = &list;
    finder.OnProgress = [&](const TProgressNotification& n) {
        if (n.Kind == TProgressKind::pkDirectoryEntered) {
            out.Entered.push_back(n.Path);
        } else {
            out.Added.push_back(n.Path);
            // Any kind other than pkDirectoryEntered is taken as an added file, and its
            // notification has to carry the file's information.
            EXPECT_NE(n.Info, nullptr);
        }
    };
    finder.OnUnreadableDirectory = [&](const std::string& path, int error) {
        out.Unreadable.emplace_back(path, error);
    };
    finder.Execute();
    for (const auto& entry : list) {
        out.Files.push_back(entry.Path);
    }
    return out;
}

TEST(TNewCercaFile, ListsMatchingRegularFilesBelowTheStartDirectory) {
    TestDir t;
    t.File("a.odt", "12345");
    t.File("REPORT.ODT");
    t.File("note.pdf");
    t.File(".offerta.odt");
    t.File(".hidden/dentro.txt");
    t.File("sub/deep/x.txt");
    t.File("sub/A.odt");
    t.File("sub/a.odt");
    const Listing l = Enumerate(t.Root());
    const std::string r = t.Root() + "/";
    // The order ignores case, so a.odt comes before REPORT.ODT; names that differ only in case,
    // such as sub/A.odt and sub/a.odt, both stay. Dot files and dot folders are walked like
    // others, and note.pdf is absent because it fits neither default mask.
    EXPECT_EQ(l.Files, (std::vector<std::string>{r + ".hidden/dentro.txt", r + ".offerta.odt",
                                                 r + "a.odt", r + "REPORT.ODT", r + "sub/A.odt",
                                                 r + "sub/a.odt", r + "sub/deep/x.txt"}));
    // The files of a directory are reported before its subdirectories are entered.
    const auto addedA = std::find(l.Added.begin(), l.Added.end(), r + "a.odt");
    // Added holds files only, so the first file reported from sub stands for the entry into that
    // folder.
    const auto enteredSub = std::find(l.Added.begin(), l.Added.end(), r + "sub/A.odt");
    EXPECT_LT(addedA, enteredSub);
    // Sorted first, so that the check does not depend on the order in which sibling folders are
    // entered.
    std::vector<std::string> entered = l.Entered;
    std::sort(entered.begin(), entered.end());
    // The start directory itself is not announced, only the folders below it.
    EXPECT_EQ(entered, (std::vector<std::string>{r + ".hidden", r + "sub", r + "sub/deep"}));
}

TEST(TNewCercaFile, RecordsSizeAndModificationTime) {
    TestDir t;
    const std::string path = t.File("a.txt", "12345");
    TRunFileList list;
    TNewCercaFile finder;
    finder.SearchPath = {t.Root()};
    finder.Masks = "*.txt";
    finder.FileList = &list;
    finder.Execute();
    // An ASSERT rather than an EXPECT, because Info(0) below needs an entry to read.
    ASSERT_EQ(list.Count(), 1u);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(list.Info(0).Size, 5);
    // The time is compared in whole seconds; the nanoseconds of st_mtim play no part.
    EXPECT_EQ(list.Info(0).ModificationTime, st.st_mtim.tv_sec);
    EXPECT_TRUE(S_ISREG(list.Info(0).Attributes));
}

TEST(TNewCercaFile, ExcludesTrashFoldersBelowTheStartDirectories) {
    TestDir t;
    t.File("a/.Trash-1000/gone.odt");
    t.File("a/.Trash-1000/files/deeper.odt");
    t.File("a/.Trash-1000-old/gone-too.odt");
    t.File("a/.Trash-1001/kept.odt");
    t.File("a/.Trash-1000/z-last/gone.odt");
    t.File("b/kept-b.odt");
    // This folder is passed as a start directory, so its direct file is listed despite the
    // excluded name, but its subfolder "under" is not entered.
    t.File(".Trash-1000/direct.odt");
    t.File(".Trash-1000/under/not.odt");
    const std::string r = t.Root() + "/";
    // b comes after a, whose last entered directory was excluded.
    const Listing l = Enumerate(t.Path("a") + ";" + t.Path("b") + ";" + t.Path(".Trash-1000"));
    EXPECT_EQ(l.Files,
              (std::vector<std::string>{r + ".Trash-1000/direct.odt", r + "a/.Trash-1001/kept.odt",
                                        r + "b/kept-b.odt"}));
    // An excluded folder must not be announced either. Searching for the bare prefix also covers
    // .Trash-1000-old and whatever lies below these folders.
    for (const std::string& d : l.Entered) {
        EXPECT_EQ(d.find("/.Trash-1000"), std::string::npos) << d;
    }
}

// An excluded folder is one whose whole name is the one given ("*" at its
// end: whose name begins so), not one whose path holds it.
TEST(TNewCercaFile, ExcludedFoldersByTheirWholeName) {
    TestDir t;
    t.File("a/bozze/fuori.odt");
    t.File("a/bozze/sotto/fuori.odt");
    t.File("a/bozze2/dentro.odt");
    t.File("a/mie-bozze/dentro.odt");
    t.File("a/vecchi/fuori.odt");
    t.File("a/vecchi-2020/fuori.odt");
    // "bozze" has no star, so bozze2 and mie-bozze stay in. "vecchi*" takes vecchi-2020 and also
    // vecchi itself, as the star may stand for nothing. The folder sotto goes out with its parent.
    const std::vector<std::string> exclusions = {"bozze", "vecchi*"};
    EXPECT_EQ(Enumerate(t.Path("a"), "*.odt", true, &exclusions).Files,
              (std::vector<std::string>{t.Path("a/bozze2/dentro.odt"),
                                        t.Path("a/mie-bozze/dentro.odt")}));
}

TEST(TNewCercaFile, FollowsLinksToFilesButNotToDirectoriesAndSkipsSpecialFiles) {
    TestDir t;
    t.File("real/doc.odt");
    t.File("outside/target.odt");
    t.Symlink(t.Path("outside/target.odt"), "tree/link.odt");
    t.Symlink(t.Path("outside"), "tree/linkdir");
    t.Symlink(t.Path("nowhere.odt"), "tree/dangling.odt");
    t.Fifo("tree/pipe.txt");
    t.File("tree/ok.txt");
    const std::string r = t.Root() + "/";
    const Listing l = Enumerate(t.Path("tree"));
    // A link to a file is listed under the link's own path, not its target's. The dangling link
    // and the pipe both fit the default masks, yet are left out because neither leads to a regular
    // file.
    EXPECT_EQ(l.Files, (std::vector<std::string>{r + "tree/link.odt", r + "tree/ok.txt"}));
    EXPECT_TRUE(l.Entered.empty());
}

// A folder (or one above it) replaced by a link between the listing of its
// parent and its turn: the walk does not follow the link out of the tree.
TEST(TNewCercaFile, AFolderReplacedByALinkDuringTheWalkIsNotFollowed) {
    TestDir t;
    t.File("tree/a/inner.txt");
    t.File("tree/b/c/deep.txt");
    t.File("fuori/segreto.txt");
    t.File("fuori2/c/segreto.txt");
    const std::string r = t.Root() + "/";
    // Entering is the folder whose notification triggers the swap, Replaced the folder that
    // becomes a link, and Target where the link leads. In the second row the swap hits the parent
    // b while c is announced; fuori2 has a c of its own, so opening tree/b/c again by its path
    // would reach the wrong segreto.txt.
    const struct {
        const char* Entering;
        const char* Replaced;
        const char* Target;
    } cases[] = {{"tree/a", "tree/a", "fuori"}, {"tree/b/c", "tree/b", "fuori2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Replaced);
        TRunFileList list;
        TNewCercaFile finder;
        finder.SearchPath = {t.Path("tree")};
        finder.Masks = "*.txt";
        finder.FileList = &list;
        finder.OnProgress = [&](const TProgressNotification& n) {
            if (n.Kind == TProgressKind::pkDirectoryEntered && n.Path == t.Path(c.Entering)) {
                // The folder is moved aside rather than deleted, so that it can be put back for
                // the next row.
                std::filesystem::rename(t.Path(c.Replaced), t.Path(c.Replaced) + "-spostata");
                std::filesystem::create_directory_symlink(t.Path(c.Target), t.Path(c.Replaced));
            }
        };
        finder.Execute();
        // Only the absence of the outside files is required; whether inner.txt or deep.txt is
        // still listed is left open.
        for (const auto& entry : list) {
            EXPECT_EQ(entry.Path.find("segreto"), std::string::npos) << entry.Path;
        }
        // This removes the link and not its target. Had the swap never taken place, remove would
        // throw on the non-empty folder, so a row cannot pass without it.
        std::filesystem::remove(t.Path(c.Replaced));
        std::filesystem::rename(t.Path(c.Replaced) + "-spostata", t.Path(c.Replaced));
    }
}

// Folders far deeper than the longest path the system opens (300 levels of
// 25 bytes: 7,500 bytes against PATH_MAX's 4,096) are walked to the bottom
// through their parents' descriptors: nothing below a depth is left out in silence.
TEST(TNewCercaFile, WalksTreesDeeperThanTheLongestPath) {
    TestDir t;
    const std::string name(24, 'd');
    const test::DeepTree deep(t.Root(), 300, name);
    std::set<std::string> files;
    // The top, the middle and the bottom level each get a file, so a walk that gives up at some
    // depth loses at least the last.
    for (const int level : {0, 150, 299}) {
        files.insert(deep.File(level, "x.txt", "x"));
    }
    // The premise of the test: with a shorter bottom path, the walk could succeed by opening full
    // paths.
    ASSERT_GT(deep.Path(299).size(), std::size_t{PATH_MAX});
    const Listing out = Enumerate(t.Root());
    EXPECT_EQ(std::set<std::string>(out.Files.begin(), out.Files.end()), files);
    // One notification for each of the 300 levels, and none for the start directory.
    EXPECT_EQ(out.Entered.size(), 300u);
    EXPECT_TRUE(out.Unreadable.empty());
}

TEST(TNewCercaFile, WithoutSubdirectoriesOnlyDirectFilesAreListed) {
    TestDir t;
    t.File("a/top.odt");
    t.File("a/sub/below.odt");
    t.File("a/sub/c/deep.odt");
    const std::string r = t.Root() + "/";
    // Without descent, a start directory inside another is walked on its own.
    const Listing l = Enumerate(t.Path("a") + ";" + t.Path("a/sub/c"), "*.odt", false);
    // below.odt lies between the two start directories and belongs to neither, so it is missing.
    EXPECT_EQ(l.Files, (std::vector<std::string>{r + "a/sub/c/deep.odt", r + "a/top.odt"}));
    EXPECT_TRUE(l.Entered.empty());
}

TEST(TNewCercaFile, StartDirectoriesAreResolvedAndMergedOnlyWhenEqual) {
    // The first entry resolves to /a/c, the empty one is dropped and the second /a/c is a
    // duplicate. /X and /x differ in case and both stay.
    EXPECT_EQ(TNewCercaFile::StartDirectories("/a/./b/../c/;;/a/c;/X;/x/", true),
              (std::vector<std::string>{"/a/c", "/X", "/x"}));
    // With true, a directory below another start directory is dropped even when it is named first;
    // with false, both are kept in the order given.
    EXPECT_EQ(TNewCercaFile::StartDirectories("/a/b/;/a/", true), (std::vector<std::string>{"/a"}));
    EXPECT_EQ(TNewCercaFile::StartDirectories("/a/b/;/a/", false),
              (std::vector<std::string>{"/a/b", "/a"}));
    EXPECT_EQ(TNewCercaFile::StartDirectories("/;/home", true), (std::vector<std::string>{""}));
    // /ab begins with the text /a but is not a folder below it, so both remain.
    EXPECT_EQ(TNewCercaFile::StartDirectories("/ab;/a", true),
              (std::vector<std::string>{"/ab", "/a"}));

    TestDir t;
    t.File("Doc/one.odt");
    t.File("doc/two.odt");
    const std::string r = t.Root() + "/";
    // doc/./ resolves to the same folder as doc, so two.odt is listed once, while Doc is a
    // different folder.
    EXPECT_EQ(Enumerate(t.Path("Doc") + ";" + t.Path("doc") + ";" + t.Path("doc/./")).Files,
              (std::vector<std::string>{r + "Doc/one.odt", r + "doc/two.odt"}));
}

TEST(TNewCercaFile, BlankSettingsAddAndNotifyNothing) {
    TestDir t;
    t.File("a.odt");
    t.File("sub/b.odt");
    // The rows are a blank search path, blank masks and a start directory that does not exist.
    // Unreadable is not checked for any of them.
    for (const auto& [path, masks] : {std::pair<std::string, std::string>{" \t ", "*.odt"},
                                      {t.Root(), "  "},
                                      {t.Root() + "/missing", "*.odt"}}) {
        const Listing l = Enumerate(path, masks);
        EXPECT_TRUE(l.Files.empty());
        EXPECT_TRUE(l.Entered.empty());
        EXPECT_TRUE(l.Added.empty());
    }
}

TEST(TNewCercaFile, MalformedMaskReachesTheCaller) {
    TestDir t;
    t.File("a.odt");
    TNewCercaFile finder;
    finder.SearchPath = {t.Root()};
    finder.Masks = "rep[.odt;";
    // Setting Masks above stands outside the check, so it must accept the bad text; the error has
    // to come from Execute.
    EXPECT_THROW(finder.Execute(), TMaskError);
}

TEST(TNewCercaFile, StopKeepsWhatWasAddedAndAddsNothingMore) {
    TestDir t;
    for (int i = 0; i < 5; ++i) {
        t.File("a/f" + std::to_string(i) + ".odt");
        t.File("a/sub/g" + std::to_string(i) + ".odt");
        t.File("b/h" + std::to_string(i) + ".odt");
    }
    TRunFileList list;
    TNewCercaFile finder;
    finder.SearchPath = {t.Path("a"), t.Path("b")};
    finder.Masks = "*.odt";
    finder.FileList = &list;
    int added = 0;
    finder.OnProgress = [&](const TProgressNotification& n) {
        // The counter moves only for added files, since the left side of the condition is tested
        // first.
        if (n.Kind == TProgressKind::pkFileAdded && ++added == 2) {
            finder.StopRequested = true;  // as the interrupt button does
        }
    };
    finder.Execute();
    EXPECT_EQ(added, 2);
    // The second file stays in the list although the stop was requested from within its own
    // notification.
    EXPECT_EQ(list.Count(), 2u);
}

// A clock that moves one second every time it is read.
class SteppingClockFinder : public TNewCercaFile {
protected:
    // Time depends only on the number of reads: the first gives one second, the second two. An
    // additional read during the walk would therefore bring the event processing forward.
    std::chrono::steady_clock::time_point Now() const override {
        return std::chrono::steady_clock::time_point{} + std::chrono::seconds(++reads_);
    }

private:
    // Mutable because Now is const but has to advance the count.
    mutable int reads_ = 0;
};

TEST(TNewCercaFile, ProcessesEventsDuringLongWalksAndStopsOnAnInterrupt) {
    TestDir t;
    // 120 folders carry the count past the 100th directory, where the events are due.
    for (int i = 0; i < 120; ++i) {
        t.File("d/" + std::to_string(i) + "/x.odt");
    }
    // The listing may meet this file before or after the stop, as directory order is not fixed, so
    // the final check allows zero or one entry.
    t.File("d/y.odt");
    TRunFileList list;
    SteppingClockFinder finder;
    finder.SearchPath = {t.Path("d")};
    finder.Masks = "*.odt";
    finder.FileList = &list;
    int refreshes = 0;
    // Checked at the 50th directory (one second since the start: too soon) and
    // at the 100th (two seconds: due), where the "button" is clicked.
    finder.OnProcessEvents = [&] {
        ++refreshes;
        finder.StopRequested = true;
    };
    finder.Execute();
    EXPECT_EQ(refreshes, 1);
    // The listing pass ended at the next entry: no subdirectory was entered.
    EXPECT_LE(list.Count(), 1u);
}

}  // namespace
}  // namespace quelvano

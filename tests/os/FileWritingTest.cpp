// Writing whole files when the disk fills up on the way.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "FileWriting.h"
#include "FullDisk.h"
#include "OdfBuilder.h"
#include "TestDir.h"

namespace quelvano {
namespace {

TEST(ReplaceFileAtomically, AFullDiskLeavesThePreviousFileAndNoPieceOfTheNewOne) {
    test::TestDir dir;
    test::FullDisk disk(dir.Path("disco"));
    if (!disk.Available()) {
        GTEST_SKIP() << "a small file system needs root to be mounted";
    }
    const std::string path = disk.Path("parametri.cfg");
    ReplaceFileAtomically(path, "versione precedente\n");
    const struct {
        const char* Name;
        off_t Room;  // left free before writing
        std::size_t Size;
    } cases[] = {
        {"no room at all", 0, 10},
        {"room for part of it", 8192, 100000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        disk.Fill(c.Room);
        try {
            ReplaceFileAtomically(path, std::string(c.Size, 'n'));
            ADD_FAILURE() << "no error";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), ENOSPC);
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
        EXPECT_EQ(test::ReadFileBytes(path), "versione precedente\n");
        EXPECT_EQ(disk.Names(), std::vector<std::string>{"parametri.cfg"});
    }
}

// A file the user saves again keeps its permissions, and a link to it stays
// a link: the file it names is the one replaced.
TEST(SaveFileForUser, KeepsTheModeAndWritesWhereALinkPoints) {
    test::TestDir dir;
    const std::string file = dir.File("esito.csv", "vecchio\n");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    SaveFileForUser(file, "nuovo\n");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(test::ReadFileBytes(file), "nuovo\n");

    const std::string link = dir.Path("collegamento.csv");
    std::filesystem::create_symlink(file, link);
    SaveFileForUser(link, "dal collegamento\n");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(test::ReadFileBytes(file), "dal collegamento\n");
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A new file gets the usual permissions, less the umask.
    const mode_t mask = ::umask(022);
    SaveFileForUser(dir.Path("nuovo.csv"), "x");
    ::umask(mask);
    ASSERT_EQ(::stat(dir.Path("nuovo.csv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

}  // namespace
}  // namespace quelvano

// Writing whole files when the disk fills up on the way.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quelvano

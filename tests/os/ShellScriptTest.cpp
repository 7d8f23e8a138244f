/*
 * Writes scripts into a temporary directory and checks their name, contents and mode, then that
 * writing over a symbolic link leaves its target alone.
 */
#include "ShellScript.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "OdfBuilder.h"
#include "TestDir.h"

namespace quelvano {
namespace {

using test::TestDir;

TEST(WriteShellScript, OwnerOnlyScriptThatReplacesALinkInsteadOfFollowingIt) {
    TestDir t;
    const std::string written = WriteShellScript(t.Path("x"), {"echo ciao"}, true);
    EXPECT_EQ(written, t.Path("x.sh"));
    EXPECT_EQ(test::ReadFileBytes(written), "#!/bin/bash\necho ciao\n");
    struct stat st;
    ASSERT_EQ(::stat(written.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const std::string victim = t.File("victim.txt", "intatto");
    t.Symlink(victim, "planted.sh");
    WriteShellScript(t.Path("planted.sh"), {"true"}, false);
    EXPECT_EQ(test::ReadFileBytes(victim), "intatto");
    // lstat looks at the name itself; stat would follow a surviving link and report its target as
    // a regular file.
    ASSERT_EQ(::lstat(t.Path("planted.sh").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

}  // namespace
}  // namespace quelvano

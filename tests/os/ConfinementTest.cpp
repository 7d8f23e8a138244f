#include "Confinement.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "TestDir.h"

namespace quelvano {
namespace {

// In a child: confined, it may still read and write what it holds, and
// nothing else. Each refusal is one bit of the exit status.
TEST(Confinement, LeavesOnlyTheDescriptorsHeld) {
    test::TestDir dir;
    const std::string held = dir.File("tenuto.txt", "contenuto");
    const std::string other = dir.File("altro.txt", "segreto");
    const int fd = ::open(held.c_str(), O_RDONLY);
    int out[2];
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string error;
        if (!ConfineToOpenDescriptors(error)) {
            ::_exit(255);
        }
        int refused = 0;
        char buffer[16];
        refused |= ::pread(fd, buffer, sizeof buffer, 0) == 9 ? 0 : 1;  // must work
        refused |= ::write(out[1], "ok", 2) == 2 ? 0 : 1;               // must work
        const bool reads = ::open(other.c_str(), O_RDONLY) >= 0 || errno != EACCES;
        const bool writes =
            ::open(dir.Path("nuovo").c_str(), O_WRONLY | O_CREAT, 0600) >= 0 || errno != EACCES;
        const bool network = ::socket(AF_INET, SOCK_STREAM, 0) >= 0;
        const bool local = ::socket(AF_UNIX, SOCK_DGRAM, 0) >= 0;
        const bool forks = ::fork() >= 0;
        char* const arguments[] = {const_cast<char*>("/bin/true"), nullptr};
        ::execv("/bin/true", arguments);
        const bool writesHeld = ::write(fd, "x", 1) >= 0;  // opened for reading only
        refused |= (reads ? 2 : 0) | (writes ? 4 : 0) | (network ? 8 : 0) | (local ? 16 : 0) |
                   (forks ? 32 : 0) | (writesHeld ? 64 : 0);
        ::_exit(refused);  // execv returned: refused too
    }
    ::close(out[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    char said[2] = {};
    EXPECT_EQ(::read(out[0], said, 2), 2);
    ::close(out[0]);
    ::close(fd);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("nuovo")));
}

}  // namespace
}  // namespace quelvano

#include "Confinement.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>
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

// Runs check in a confined child and gives its exit status: each refusal
// that should not be, or permission that should not be, one bit.
int InConfinedChild(const std::function<int()>& check) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(check());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// A descriptor's owner and signal cannot be set, nor O_ASYNC: together they
// would have the kernel send a chosen signal to any process of the user. Its
// flags and copies of it stay, as readers use them.
TEST(Confinement, NoDescriptorCanSignalAnotherProcess) {
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    EXPECT_EQ(InConfinedChild([&] {
                  std::string error;
                  if (!ConfineToOpenDescriptors(error)) {
                      return 255;
                  }
                  int wrong = 0;
                  wrong |= ::fcntl(pipe[0], F_SETOWN, ::getppid()) == 0 ? 1 : 0;
                  wrong |= ::fcntl(pipe[0], F_SETSIG, SIGKILL) == 0 ? 2 : 0;
                  const int flags = ::fcntl(pipe[0], F_GETFL);
                  wrong |= flags < 0 ? 4 : 0;
                  wrong |= ::fcntl(pipe[0], F_SETFL, flags | O_ASYNC) == 0 ? 8 : 0;
                  wrong |= ::fcntl(pipe[0], F_SETFL, flags | O_NONBLOCK) != 0 ? 16 : 0;
                  wrong |= ::fcntl(pipe[0], F_DUPFD_CLOEXEC, 0) < 0 ? 32 : 0;
                  wrong |= ::fcntl(pipe[0], F_SETFD, FD_CLOEXEC) != 0 ? 64 : 0;
                  wrong |= ::fcntl(pipe[0], F_SETLEASE, F_RDLCK) == 0 ? 128 : 0;
                  return wrong;
              }),
              0);
    ::close(pipe[0]);
    ::close(pipe[1]);
}

// Kept to its folders by Landlock, a confined process opens what is below
// them for reading, and nothing else, and writes nowhere.
TEST(Confinement, ReadsBelowItsFoldersOnly) {
    test::TestDir dir;
    const std::string data = dir.File("dati/cMap/mappa", "dati");
    const std::string other = dir.File("altro/segreto", "segreto");
    EXPECT_EQ(InConfinedChild([&] {
                  std::string error;
                  if (!RestrictOpeningToFolders({dir.Path("dati"), dir.Path("nessuna")}, error)) {
                      return 254;
                  }
                  if (!ConfineToOpenDescriptors(error, true)) {
                      return 255;
                  }
                  int wrong = 0;
                  const int fd = ::open(data.c_str(), O_RDONLY | O_CLOEXEC);
                  char buffer[8];
                  wrong |= fd < 0 || ::read(fd, buffer, sizeof buffer) != 4 ? 1 : 0;
                  FILE* file = std::fopen(data.c_str(), "r");
                  wrong |= file == nullptr ? 2 : 0;
                  wrong |= ::open(other.c_str(), O_RDONLY) >= 0 || errno != EACCES ? 4 : 0;
                  wrong |= ::open("/etc/passwd", O_RDONLY) >= 0 ? 8 : 0;
                  for (const int flags : {O_WRONLY, O_RDWR, O_WRONLY | O_CREAT | O_TRUNC}) {
                      wrong |= ::open(data.c_str(), flags, 0600) >= 0 || errno != EACCES ? 16 : 0;
                  }
                  wrong |= ::open(dir.Path("dati/nuovo").c_str(), O_WRONLY | O_CREAT, 0600) >= 0
                               ? 32
                               : 0;
                  wrong |= ::open(dir.Path("dati").c_str(), O_TMPFILE | O_RDWR, 0600) >= 0 ? 64 : 0;
                  return wrong;
              }),
              0);
    EXPECT_EQ(std::filesystem::exists(dir.Path("dati/nuovo")), false);
}

// An outside converter confined reads its document and the system's files,
// nothing of the user's; it writes nowhere, connects nowhere, starts no
// process (a thread it may) and signals no other process; it then runs.
TEST(Confinement, AnOutsideProgramReadsItsDocumentAndWritesNothing) {
    test::TestDir dir;
    const std::string document = dir.File("documento.txt", "il documento");
    const std::string other = dir.File("privato.txt", "segreto");
    const int fd = ::open(document.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const pid_t parent = ::getpid();
    EXPECT_EQ(InConfinedChild([&] {
                  std::string error, weaker;
                  if (!ConfineOutsideProgram("/bin/true", fd, error, weaker)) {
                      return 255;
                  }
                  const bool landlock = weaker.empty();
                  int wrong = 0;
                  char buffer[32];
                  const int again = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY);
                  wrong |= again < 0 || ::read(again, buffer, sizeof buffer) != 12 ? 1 : 0;
                  wrong |= ::open("/usr/share/common-licenses/GPL-3", O_RDONLY) < 0 ? 2 : 0;
                  wrong |= landlock && ::open(other.c_str(), O_RDONLY) >= 0 ? 4 : 0;
                  wrong |= ::open(dir.Path("nuovo").c_str(), O_WRONLY | O_CREAT, 0600) >= 0 ? 8 : 0;
                  wrong |= ::socket(AF_INET, SOCK_STREAM, 0) >= 0 ? 16 : 0;
                  wrong |= ::socket(AF_UNIX, SOCK_STREAM, 0) >= 0 ? 16 : 0;
                  const pid_t child = ::fork();
                  if (child == 0) {
                      ::_exit(0);
                  }
                  wrong |= child >= 0 ? 32 : 0;
                  std::thread thread([] {});
                  thread.join();  // a thread is no process
                  wrong |= ::kill(parent, 0) == 0 ? 64 : 0;
                  wrong |= ::fcntl(fd, F_SETOWN, parent) == 0 ? 128 : 0;
                  wrong |= ::unlink(other.c_str()) == 0 ? 128 : 0;
                  if (wrong != 0) {
                      return wrong;
                  }
                  char* const arguments[] = {const_cast<char*>("/bin/true"), nullptr};
                  ::execv("/bin/true", arguments);
                  return 254;
              }),
              0);
    ::close(fd);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("nuovo")));
    EXPECT_TRUE(std::filesystem::exists(other));
}

}  // namespace
}  // namespace quelvano

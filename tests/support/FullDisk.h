// A small file system of its own (a tmpfs of 256 KiB) for one test, that can
// be filled to its last byte to see what writing does when the disk is full.
// Mounting needs root: Available() says whether it could be made, and a test
// without it skips.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace quelvano::test {

class FullDisk {
public:
    explicit FullDisk(const std::string& mountPoint) : where_(mountPoint) {
        std::filesystem::create_directories(where_);
        mounted_ = ::mount("tmpfs", where_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                           "size=256k,mode=0777") == 0;
    }
    ~FullDisk() {
        if (mounted_) {
            ::umount2(where_.c_str(), MNT_DETACH);
        }
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool Available() const { return mounted_; }
    const std::string& Root() const { return where_; }
    std::string Path(const std::string& relative) const { return where_ + "/" + relative; }

    // Fills what is left with a file of its own, then gives back `room` bytes
    // of it (rounded by the file system to whole pages).
    void Fill(off_t room = 0) {
        const std::string filler = where_ + "/.riempitivo";
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        const std::vector<char> block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        if (room > 0) {
            const off_t size = ::lseek(fd, 0, SEEK_END);
            ::ftruncate(fd, size > room ? size - room : 0);
        }
        ::close(fd);
    }

    // The names in the file system besides the filler.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(where_)) {
            if (entry.path().filename() != ".riempitivo") {
                names.push_back(std::filesystem::relative(entry.path(), where_).string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string where_;
    bool mounted_ = false;
};

}  // namespace quelvano::test

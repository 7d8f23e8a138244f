// A temporary directory tree for one test, removed with everything in it.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace quelvano::test {

class TestDir {
public:
    TestDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quelvano-test-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        root_ = pattern;
    }
    ~TestDir() {
        std::error_code error;
        std::filesystem::remove_all(root_, error);
        if (error) {
            // Deeper than a path can name: emptied through descriptors.
            const int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd >= 0) {
                RemoveBelow(fd);
                ::close(fd);
            }
            std::filesystem::remove_all(root_, error);
        }
    }
    TestDir(const TestDir&) = delete;
    TestDir& operator=(const TestDir&) = delete;

    // The root without a trailing "/".
    const std::string& Root() const { return root_; }
    std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

    // Writes a file (creating its folders) and returns its full path.
    std::string File(const std::string& relative, const std::string& content = "x") const {
        const std::string path = Path(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary);
        out << content;
        return path;
    }
    std::string Dir(const std::string& relative) const {
        const std::string path = Path(relative);
        std::filesystem::create_directories(path);
        return path;
    }
    std::string Symlink(const std::string& target, const std::string& relative) const {
        const std::string path = Path(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::filesystem::create_symlink(target, path);
        return path;
    }
    std::string Fifo(const std::string& relative) const {
        const std::string path = Path(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        if (::mkfifo(path.c_str(), 0600) != 0) {
            throw std::runtime_error("mkfifo failed");
        }
        return path;
    }

    // Removes everything in the open folder fd, through descriptors.
    static void RemoveBelow(int fd) {
        DIR* dir = ::fdopendir(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
        if (dir == nullptr) {
            return;
        }
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == ".." || ::unlinkat(fd, name.c_str(), 0) == 0) {
                continue;
            }
            const int child =
                ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                RemoveBelow(child);
                ::close(child);
                ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
            }
        }
        ::closedir(dir);
    }

private:
    std::string root_;
};

// Folders nested levels deep below root, each named name, made through
// descriptors: the deepest paths may be longer than the system opens. The
// TestDir that holds root removes them.
class DeepTree {
public:
    DeepTree(const std::string& root, int levels, std::string name)
        : root_(root), name_(std::move(name)) {
        const int top = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int fd = top;
        for (int level = 0; fd >= 0 && level < levels; ++level) {
            ::mkdirat(fd, name_.c_str(), 0700);
            fd = ::openat(fd, name_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            folders_.push_back(fd);
        }
        if (top >= 0) {
            ::close(top);
        }
        if (fd < 0) {
            throw std::runtime_error("deep tree not made");
        }
    }
    ~DeepTree() {
        for (const int fd : folders_) {
            ::close(fd);
        }
    }
    DeepTree(const DeepTree&) = delete;
    DeepTree& operator=(const DeepTree&) = delete;

    // The folder at level (0: the first below root), without a final "/".
    std::string Path(int level) const {
        std::string path = root_;
        for (int i = 0; i <= level; ++i) {
            path += "/" + name_;
        }
        return path;
    }
    // Writes a file into the folder at level and returns its path.
    std::string File(int level, const std::string& file, const std::string& content) const {
        const int fd = ::openat(folders_.at(static_cast<std::size_t>(level)), file.c_str(),
                                O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 ||
            ::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
            throw std::runtime_error("deep file not written");
        }
        ::close(fd);
        return Path(level) + "/" + file;
    }

private:
    std::string root_;
    std::string name_;
    std::vector<int> folders_;
};

}  // namespace quelvano::test

#include "ReadableFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace quelvano {

TReadableFile::TReadableFile(const std::string& path, bool followLinks) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW));
    if (fd_ < 0) {
        error_ = errno;
    } else if (::fstat(fd_, &status_) != 0) {
        error_ = errno;
        ::close(fd_);
        fd_ = -1;
    }
}

TReadableFile::~TReadableFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool TReadableFile::ReadAll(std::string& out) const {
    if (!Regular()) {
        return false;
    }
    out.resize(static_cast<std::size_t>(status_.st_size));
    for (std::size_t done = 0; done < out.size();) {
        const ssize_t n = ::read(fd_, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace quelvano

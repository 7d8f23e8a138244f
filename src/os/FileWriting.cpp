#include "FileWriting.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

namespace quelvano {

void WriteFileInPlace(const std::string& path, std::string_view text,
                      const TFileWriteOptions& options) {
    // A new file under a random name beside the target, so that no other
    // process can have prepared it.
    std::string temporary;
    int fd = -1;
    std::random_device random;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x%08x", random(), random());
        temporary = path + suffix;
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    options.Mode);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), path);
    }
    bool ok = !options.ExactMode || ::fchmod(fd, options.Mode) == 0;
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        done += ok ? static_cast<std::size_t>(n) : 0;
    }
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // rename replaces what stands at the name; link refuses to.
    if (ok && options.ReplaceExisting && ::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (ok && !options.ReplaceExisting) {
        if (::link(temporary.c_str(), path.c_str()) != 0) {
            ok = false;
            error = errno;
        } else {
            ::unlink(temporary.c_str());
        }
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        throw std::system_error(error, std::generic_category(), path);
    }
}

}  // namespace quelvano

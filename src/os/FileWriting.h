// Writing a whole file so that readers see the old contents or the new ones,
// never half of them.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace quelvano {

struct TFileWriteOptions {
    mode_t Mode = 0666;  // less the umask, unless ExactMode
    bool ExactMode = false;
};

// A whole file written under a random name beside path (created exclusively,
// never through a link) and put at path by Commit; what stood there (a link
// included) is replaced, not written through. Without Commit, nothing of it
// stays. Every failure throws std::system_error naming path.
class TPendingFile {
public:
    TPendingFile(const std::string& path, const TFileWriteOptions& options = {});
    ~TPendingFile();
    TPendingFile(const TPendingFile&) = delete;
    TPendingFile& operator=(const TPendingFile&) = delete;

    void Write(std::string_view text);
    void Commit();

private:
    [[noreturn]] void Fail(int error);

    std::string path_, temporary_;
    TFileWriteOptions options_;
    int fd_ = -1;
};

// Writes text into a new file beside path, created exclusively and never
// through a link, then puts it at path; what stood there (a link included)
// is replaced, not written through. Throws std::system_error naming path.
void ReplaceFileAtomically(const std::string& path, std::string_view text,
                           const TFileWriteOptions& options = {});

// Where a file the user saves goes, and how: a link is followed (the file it
// names is replaced, the link stays), a file that is replaced keeps its
// permissions, a new one gets the usual (0666 less the umask).
struct TUserFileTarget {
    std::string Path;
    TFileWriteOptions Options;
};
TUserFileTarget UserFileTarget(const std::string& path);
// ReplaceFileAtomically at the user file's target, with its options.
void SaveFileForUser(const std::string& path, std::string_view text);

}  // namespace quelvano

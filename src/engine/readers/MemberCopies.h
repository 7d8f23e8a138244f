// The members of archives the user opens: each extracted into a folder of
// its own inside a private folder of the user's (0700), under its own name
// (the folders it had in the archive, "..", absolute names and links play
// no part), so that the desktop's program opens a file as any other. The
// copies of a run of the program are removed when it ends, those of runs
// that ended without removing them the next time one starts.
#pragma once

#include <string>

namespace quelvano {

// The private folder of every run's copies: $XDG_RUNTIME_DIR/quelvano-membri,
// or quelvano-membri-<uid> in the temporary directory.
std::string MemberCopiesFolder();

// The member that path names (archive//member) extracted, and extracted
// set to the copy; false with why (in Italian) when it cannot be.
bool CopyMemberForOpening(const std::string& path, std::string& extracted, std::string& why);

// Removes this run's copies (at its end), or those of runs no longer running
// (at a start).
void RemoveOwnMemberCopies();
void RemoveLeftMemberCopies();

}  // namespace quelvano

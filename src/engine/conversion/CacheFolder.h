// The private folder of a cache of the user's and the files in it that can
// only be the user's own: nothing another user put there, or could read, is
// trusted.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>

namespace quelvano {

// A folder of ours that nobody else can enter: the folder itself, or the one
// a link of ours names (a cache moved to a bigger disk), which is then used
// by its own path. A folder that others could enter is emptied (emptyIt) of
// what they could have put there, then made private. Empty, or why it cannot
// be, in the user's words.
std::string MakePrivateFolder(std::string& folder,
                              const std::function<void(const std::string&)>& emptyIt);

// Whether a file of such a folder can only be ours: a regular file reached
// without a link, of our user, with one name and no access for others (st its
// status). Anything else there is removed (the folder is ours). False when
// there is none (now).
bool OursOrRemoved(const std::string& path, struct stat& st);

}  // namespace quelvano

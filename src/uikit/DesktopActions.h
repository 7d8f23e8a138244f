// Opening a document or its folder for the user, with the program's messages
// when that cannot be done: a missing file, no opener on this desktop, an
// opener that does not start. The program always goes on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quelvano {

// What opens path: the path itself, or for a member of an archive
// ("archive//member") a private copy of it; none when the copy cannot be
// made, which has then been said.
std::optional<std::string> OpenablePathForUser(const std::string& path);

// Message 7 for a missing file; message 0 when no opener is found. Returns
// whether the opener was started.
bool OpenWithDesktopForUser(const std::string& path, const std::string& program = "",
                            const std::string& extraArguments = "");
// A PDF document at a page (from 1) with find in the viewer's find box when
// the desktop's viewer takes them; otherwise as OpenWithDesktopForUser.
bool OpenPdfAtPageForUser(const std::string& path, std::uint64_t page, const std::string& find);
// The folder of the path (or the folder it names) in the file manager; a
// missing folder shows nothing.
bool OpenFolderForUser(const std::string& path);

// The help page (beside the program, else where the installation put it).
bool OpenHelpIndex();

// Installs (remove false) or removes the file manager's context-menu script
// and tells the user how it went, naming the script's path.
bool ManageNautilusScript(bool remove);

}  // namespace quelvano

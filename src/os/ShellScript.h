// The shell text the program writes for others to run: a private script, and
// a word quoted so that nothing in it is interpreted.
#pragma once

#include <string>
#include <vector>

namespace quelvano {

// Writes "#!/bin/bash" and the lines (each ended by a line feed) to target,
// replacing it, as a file that only its owner can read, write and run from its
// first byte on: the text goes into a new private file that then takes the
// target's name, so no other user can read or swap it and a link planted at
// the target is replaced, not followed. Returns the path written; throws on
// failure.
std::string WriteShellScript(const std::string& target, const std::vector<std::string>& lines,
                             bool appendShExtension);

// One shell word: the text in single quotes, nothing inside interpreted.
std::string ShellQuote(const std::string& text);

}  // namespace quelvano

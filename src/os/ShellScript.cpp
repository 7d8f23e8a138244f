/*
 * Builds shell text: a word in single quotes, and a bash script handed to ReplaceFileAtomically in
 * one piece.
 */
#include "ShellScript.h"

#include "FileWriting.h"

namespace quelvano {

std::string ShellQuote(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') {
            // Closes the quotes, adds an escaped quote and opens them again: it's becomes
            // 'it'\''s'.
            out += "'\\''";
        } else {
            out.push_back(c);
        }
    }
    out.push_back('\'');
    return out;
}

std::string WriteShellScript(const std::string& target, const std::vector<std::string>& lines,
                             bool appendShExtension) {
    std::string path = target;
    // The length test keeps size() - 3 from wrapping round on a short name.
    if (appendShExtension && (path.size() < 3 || path.compare(path.size() - 3, 3, ".sh") != 0)) {
        path += ".sh";
    }
    std::string text = "#!/bin/bash\n";
    for (const std::string& line : lines) {
        text += line;
        text.push_back('\n');
    }
    // Owner-only (mode 700) from its first byte, whatever the umask.
    ReplaceFileAtomically(path, text, TFileWriteOptions{0700, true});
    return path;
}

}  // namespace quelvano

/*
 * Opens a PDF at a page in the user's default viewer when that viewer's command line is known.
 * OpenPdfAtPage asks xdg-mime for the desktop entry's name, finds the entry's file, takes the
 * program from its Exec line and builds the arguments. Each step answers empty when it fails, and
 * empty passes through the following ones, so one test before the start catches them all and hands
 * the document to OpenWithDesktop, without page or search text.
 */
#include "PdfViewer.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "Environment.h"
#include "PathNames.h"
#include "ProgramRunner.h"

namespace quelvano {

namespace {

// At most 64 KiB are read, and a longer file is cut there. A file that cannot be opened gives
// empty text, since gcount is then 0.
std::string ReadSmallFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text;
    text.resize(64 * 1024);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

std::string TrimmedLine(std::string text) {
    const std::size_t end = text.find_first_of("\r\n");
    text = text.substr(0, end);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.pop_back();
    }
    return text;
}

}  // namespace

std::string DefaultApplicationEntry(const std::string& mimeType) {
    const std::string program = FindProgramInPath("xdg-mime");
    if (program.empty()) {
        return {};
    }
    TPipedChild child;
    if (child.Start(program, {"query", "default", mimeType}, -1, 0) != 0) {
        return {};
    }
    child.CloseErrors();
    // Its first line, within two seconds: the window waits for it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::string answer;
    // Each round waits only for what is left of the two seconds, so a child that trickles its
    // output cannot stretch them. Running out of time discards what was read; the end of the
    // output, or 4096 bytes, ends the loop with the answer kept.
    while (answer.size() < 4096) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd ready{child.Output(), POLLIN, 0};
        if (left <= 0 || ::poll(&ready, 1, static_cast<int>(left)) <= 0) {
            return {};  // the child is ended with the object
        }
        char chunk[512];
        const ssize_t n = ::read(child.Output(), chunk, sizeof chunk);
        if (n <= 0) {
            break;
        }
        answer.append(chunk, static_cast<std::size_t>(n));
    }
    answer = TrimmedLine(answer);
    // A name, never a path.
    constexpr std::string_view kSuffix = ".desktop";
    // The size test rejects a bare ".desktop" and keeps the subtraction from wrapping below zero.
    if (answer.find('/') != std::string::npos || answer.size() <= kSuffix.size() ||
        answer.compare(answer.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
        return {};
    }
    return answer;
}

std::string DesktopEntryFile(const std::string& entry) {
    if (entry.empty() || entry.find('/') != std::string::npos) {
        return {};
    }
    std::vector<std::string> folders;
    const std::string home = EnvironmentValue("XDG_DATA_HOME");
    // The user's own folder comes first, so its entry wins over a system one of the same name.
    folders.push_back(!home.empty() ? home : EnvironmentValue("HOME") + "/.local/share");
    std::string dirs = EnvironmentValue("XDG_DATA_DIRS");
    if (dirs.empty()) {
        dirs = "/usr/local/share:/usr/share";
    }
    for (const std::string_view dir : ColonListEntries(dirs)) {
        if (!dir.empty()) {
            folders.emplace_back(dir);
        }
    }
    // An entry's "-" may stand for a folder of the applications folder.
    std::vector<std::string> names{entry};
    // One dash is replaced at a time: "a-b-c.desktop" also tries "a/b-c.desktop" and
    // "a-b/c.desktop", but not "a/b/c.desktop".
    for (std::size_t dash = entry.find('-'); dash != std::string::npos;
         dash = entry.find('-', dash + 1)) {
        std::string name = entry;
        name[dash] = '/';
        names.push_back(name);
    }
    for (const std::string& folder : folders) {
        for (const std::string& name : names) {
            const std::string path = folder + "/applications/" + name;
            if (PathExists(path) && !IsDirectory(path)) {
                return path;
            }
        }
    }
    return {};
}

std::string DesktopEntryProgram(const std::string& entryText) {
    std::istringstream lines(entryText);
    bool inEntry = false;
    for (std::string line; std::getline(lines, line);) {
        line = TrimmedLine(line);
        if (!line.empty() && line.front() == '[') {
            // Exec lines of other groups, such as those for an entry's extra actions, do not
            // count.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry || line.rfind("Exec", 0) != 0) {
            continue;
        }
        const std::size_t equals = line.find('=');
        // Only blanks may stand between "Exec" and "=", so "Exec = okular" passes and a longer key
        // such as "ExecX=" does not.
        if (equals == std::string::npos || line.find_first_not_of(" \t", 4) != equals) {
            continue;
        }
        const std::vector<std::string> words = SplitParameters(line.substr(equals + 1));
        std::size_t i = 0;
        // "env LANG=C okular %U" gives "okular": env and the assignments after it are skipped.
        if (i < words.size() && FileNameOf(words[i]) == "env") {
            for (++i; i < words.size() && words[i].find('=') != std::string::npos; ++i) {
            }
        }
        return i < words.size() ? words[i] : std::string();
    }
    return {};
}

// The viewer is recognised by its bare file name, so "/usr/bin/okular" matches too, while the
// first word of the command keeps the program as given. An unknown viewer or an empty program
// gives an empty command.
std::vector<std::string> PageOpeningCommand(const std::string& program, const std::string& path,
                                            std::uint64_t page, const std::string& find) {
    const std::string_view name = FileNameOf(program);
    const std::string number = std::to_string(page);
    const std::string file = AbsolutePath(path);
    std::vector<std::string> command{program};
    if (name == "evince") {
        // Evince counts pages from 1 in --page-index as well.
        command.push_back("--page-index=" + number);
        if (!find.empty()) {
            command.push_back("--find=" + find);
        }
        command.push_back(file);
    } else if (name == "okular") {
        command.insert(command.end(), {"--page", number});
        if (!find.empty()) {
            command.insert(command.end(), {"--find", find});
        }
        command.insert(command.end(), {"--", file});
    } else if (name == "qpdfview") {
        if (!find.empty()) {
            command.insert(command.end(), {"--search", find});
        }
        // Page 3 of "/d/a.pdf" becomes "/d/a.pdf#3".
        command.push_back(file + "#" + number);
    } else if (name == "mupdf" || name == "mupdf-gl" || name == "mupdf-x11") {
        // The search text is not passed on for these viewers.
        command.insert(command.end(), {file, number});
    } else {
        return {};
    }
    return command;
}

TOpenOutcome OpenPdfAtPage(const std::string& path, std::uint64_t page, const std::string& find,
                           const TOpenFailed& failed) {
    if (page == 0 || !PathExists(path)) {
        return OpenWithDesktop(path, "", "", failed);
    }
    const std::string entry = DesktopEntryFile(DefaultApplicationEntry("application/pdf"));
    const std::string program = entry.empty() ? "" : DesktopEntryProgram(ReadSmallFile(entry));
    std::vector<std::string> command = PageOpeningCommand(program, path, page, find);
    // The empty test must come first, as front needs an element.
    if (command.empty() || FindProgramInPath(command.front()).empty()) {
        return OpenWithDesktop(path, "", "", failed);
    }
    // Copied before the erase, after which a reference to the first word would no longer be valid;
    // StartProgram takes the program apart from its arguments.
    const std::string viewer = command.front();
    command.erase(command.begin());
    if (failed) {
        StartProgram(viewer, std::move(command), failed);
    } else {
        StartProgram(viewer, std::move(command));
    }
    return TOpenOutcome::ooStarted;
}

}  // namespace quelvano

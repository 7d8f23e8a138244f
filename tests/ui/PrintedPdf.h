// What a printed PDF file shows: its pages' text lines and their orientation,
// read with poppler's own tools.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace quelvano::test {

inline std::string CommandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            out.append(buffer, got);
        }
        ::pclose(pipe);
    }
    return out;
}

// The non-empty lines of each page, blanks at both ends removed.
inline std::vector<std::vector<std::string>> PrintedPages(const std::string& pdf) {
    const std::string text =
        CommandOutput("/usr/bin/pdftotext -layout '" + pdf + "' - 2>/dev/null");
    std::vector<std::vector<std::string>> pages(1);
    std::string line;
    const auto endLine = [&] {
        const std::size_t first = line.find_first_not_of(' ');
        if (first != std::string::npos) {
            pages.back().push_back(line.substr(first, line.find_last_not_of(' ') - first + 1));
        }
        line.clear();
    };
    for (const char c : text) {
        if (c == '\f') {
            endLine();
            pages.emplace_back();
        } else if (c == '\n') {
            endLine();
        } else {
            line.push_back(c);
        }
    }
    endLine();
    if (pages.back().empty()) {
        pages.pop_back();  // pdftotext ends the last page with a form feed too
    }
    return pages;
}

// Whether the first page is wider than high.
inline bool PrintedLandscape(const std::string& pdf) {
    const std::string info = CommandOutput("/usr/bin/pdfinfo '" + pdf + "' 2>/dev/null");
    const std::size_t at = info.find("Page size:");
    double width = 0, height = 0;
    if (at != std::string::npos) {
        std::sscanf(info.c_str() + at, "Page size: %lf x %lf", &width, &height);
    }
    return width > height;
}

}  // namespace quelvano::test

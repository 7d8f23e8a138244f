/*
 * Chooses, from an archive's entry names and a lower-case extension, the parts to search and their
 * order. The document's main part is looked for first; without it, or with another extension, the
 * list comes back empty. Fixed parts are added under their literal names, numbered ones are
 * gathered by prefix and sorted, so the order of the appends is the search order.
 */
#include "OfficeOpenXmlParts.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "AsciiText.h"

namespace quelvano {

namespace {

// The entries named prefix<number>.xml (letter case ignored), in number order.
std::vector<std::string> Numbered(const std::vector<std::string>& names, std::string_view prefix) {
    std::vector<std::pair<std::uint64_t, std::string>> found;
    for (const std::string& name : names) {
        const std::string lower = LowerAsciiCopy(name);
        // The 4 is the length of ".xml"; asking for more than prefix and suffix leaves at least
        // one character between them and keeps the subtraction below from wrapping.
        if (lower.size() <= prefix.size() + 4 || lower.compare(0, prefix.size(), prefix) != 0 ||
            lower.compare(lower.size() - 4, 4, ".xml") != 0) {
            continue;
        }
        const std::string_view digits =
            std::string_view(lower).substr(prefix.size(), lower.size() - prefix.size() - 4);
        std::uint64_t number = 0;
        // At most 18 digits, so that an accepted number fits 64 bits; for other names the sum may
        // wrap, but it is then dropped.
        bool allDigits = !digits.empty() && digits.size() < 19;
        for (const char c : digits) {
            allDigits = allDigits && c >= '0' && c <= '9';
            number = number * 10 + static_cast<std::uint64_t>(c - '0');
        }
        if (allDigits) {
            found.emplace_back(number, name);
        }
    }
    // By value, not by text: sheet2 comes before sheet10. Equal numbers, as in header1 and
    // header01, keep the archive's order.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (auto& [number, name] : found) {
        out.push_back(std::move(name));
    }
    return out;
}

bool Has(const std::vector<std::string>& names, std::string_view wanted) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& name) { return EqualsAsciiNoCase(name, wanted); });
}

void Append(std::vector<std::string>& out, std::vector<std::string> more) {
    out.insert(out.end(), std::make_move_iterator(more.begin()),
               std::make_move_iterator(more.end()));
}

}  // namespace

std::vector<std::string> OfficeOpenXmlParts(std::string_view extension,
                                            const std::vector<std::string>& names) {
    std::vector<std::string> parts;
    if (extension == ".docx" && Has(names, "word/document.xml")) {
        parts.emplace_back("word/document.xml");
        Append(parts, Numbered(names, "word/header"));
        Append(parts, Numbered(names, "word/footer"));
        for (const char* notes : {"word/footnotes.xml", "word/endnotes.xml"}) {
            if (Has(names, notes)) {
                parts.emplace_back(notes);
            }
        }
    } else if (extension == ".xlsx" && Has(names, "xl/workbook.xml")) {
        if (Has(names, "xl/sharedStrings.xml")) {
            parts.emplace_back("xl/sharedStrings.xml");
        }
        Append(parts, Numbered(names, "xl/worksheets/sheet"));
    } else if (extension == ".pptx" && Has(names, "ppt/presentation.xml")) {
        Append(parts, Numbered(names, "ppt/slides/slide"));
        // The prefix has to be in lower case, since Numbered compares it with lower-cased names.
        Append(parts, Numbered(names, "ppt/notesslides/notesslide"));
    }
    return parts;
}

}  // namespace quelvano

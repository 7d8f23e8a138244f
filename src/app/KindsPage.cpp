/*
 * Writes the table of document kinds as HTML or as roff, and puts such a fragment into a page
 * template. Both writers walk DocumentKinds() in its order and share the helpers for extensions
 * and descriptions, so the two pages say the same. The table's texts are inserted as they stand,
 * without escaping.
 */
#include "KindsPage.h"

#include "DocumentKinds.h"

namespace quelvano {

namespace {

// For the extensions a and b with "<code>" and "</code>" it gives "<code>a</code>,
// <code>b</code>"; an empty out marks the first one, which takes no comma.
std::string Joined(const TDocumentKind& kind, const char* before, const char* after) {
    std::string out;
    for (const std::string& extension : kind.Extensions) {
        out += (out.empty() ? "" : ", ") + (before + extension + after);
    }
    return out;
}

// What is searched, and for the kinds a search leaves out unless told, that
// it does.
std::string HowRead(const TDocumentKind& kind) {
    return std::string(kind.HowRead) + (kind.TickedByDefault ? "" : kNotTickedNote);
}

}  // namespace

std::string KindsHtml() {
    std::string out =
        "<table>\n  <tr><th>Documenti</th><th>Estensioni</th><th>Che cosa si cerca</th></tr>\n";
    for (const TDocumentKind& kind : DocumentKinds()) {
        out += std::string("  <tr><td>") + kind.Name + "</td>\n      <td>" +
               Joined(kind, "<code>", "</code>") + "</td>\n      <td>" + HowRead(kind) +
               "</td></tr>\n";
    }
    return out + "</table>\n";
}

std::string KindsRoff() {
    std::string out = ".SH TIPI DI DOCUMENTO\n";
    for (const TDocumentKind& kind : DocumentKinds()) {
        out += std::string(".TP\n.B ") + kind.Name + "\n" + Joined(kind, "\\fI", "\\fR") + ": " +
               HowRead(kind) + ".\n";
    }
    return out;
}

bool FillKindsTemplate(std::string_view pageTemplate, std::string_view fragment, std::string& out) {
    const std::string line = std::string(kKindsMarker) + "\n";
    std::size_t at = pageTemplate.find(line);
    // Skips a marker found in the middle of a line. The newline inside line checks the other end,
    // so a marker closing the template without one is not found.
    while (at != std::string_view::npos && at > 0 && pageTemplate[at - 1] != '\n') {
        at = pageTemplate.find(line, at + 1);
    }
    if (at == std::string_view::npos) {
        return false;
    }
    // out is touched only once the marker is found. The marker's newline goes with it, so fragment
    // must bring its own.
    out.assign(pageTemplate.substr(0, at));
    out.append(fragment);
    out.append(pageTemplate.substr(at + line.size()));
    return true;
}

}  // namespace quelvano

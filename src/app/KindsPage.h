// The parts of the help page and of the manual page that list the document
// kinds, written from the table at build time so that they cannot drift.
#pragma once

#include <string>
#include <string_view>

namespace quelvano {

// The marker line of a page template that the list replaces.
inline constexpr std::string_view kKindsMarker = "@DOCUMENT_KINDS@";
// After what is searched of a kind that a search leaves out unless it is
// chosen.
inline constexpr const char* kNotTickedNote = " (cercati solo se scelti)";

// An HTML table of the kinds: name, extensions, what is searched.
std::string KindsHtml();
// A manual page section (.SH TIPI DI DOCUMENTO) with one .TP entry a kind.
std::string KindsRoff();

// The template with its marker line (the marker alone on a line) replaced by
// fragment; false when the template has no such line.
bool FillKindsTemplate(std::string_view pageTemplate, std::string_view fragment, std::string& out);

}  // namespace quelvano

// Which parts of an Office Open XML document (Word, spreadsheet,
// presentation) hold its text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quelvano {

// The parts of an Office Open XML document that hold its text, in the order
// they are searched, picked from the archive's entry names (letter case
// ignored): for ".docx" the body, then headers, footers, footnotes and
// endnotes; for ".xlsx" the shared strings, then each sheet; for ".pptx" each
// slide, then each slide's notes; numbered parts in number order. Empty when
// the document's main part (word/document.xml, xl/workbook.xml,
// ppt/presentation.xml) is not there.
std::vector<std::string> OfficeOpenXmlParts(std::string_view extension,
                                            const std::vector<std::string>& entryNames);

// The local part of a qualified XML name ("w:p" -> "p").
std::string_view LocalXmlName(std::string_view qualifiedName) noexcept;

// One sheet of a workbook or one slide of a presentation: its part and the
// name it shows (a sheet's; empty for a slide).
struct TShownPart {
    std::string Part;
    std::string Name;
};
// The sheets or the slides in the order the document shows them, from its
// main part (xl/workbook.xml: sheet elements; ppt/presentation.xml: sldId
// elements) and that part's relationships, which name their parts (relative
// to the main part's folder). What cannot be read is left out.
std::vector<TShownPart> ShownParts(std::string_view mainXml, std::string_view relationsXml,
                                   std::string_view mainPart);

}  // namespace quelvano

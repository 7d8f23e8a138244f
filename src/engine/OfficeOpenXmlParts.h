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

}  // namespace quelvano

// The document types read from the XML parts of a ZIP archive, recognised by
// extension alone: OpenDocument, and Office Open XML (Word, spreadsheet,
// presentation).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quelvano {

// ".odt", ".ods", ".ott", ".odm", ".oth", ".ots", ".odg", ".otg", ".odp", ".otp", ".odf"
const std::vector<std::string>& OdfExtensions();

// The extension of a file name: from the last "." after the last "/", dot
// included, ASCII letters lower-cased; empty when the name has none.
std::string LowerExtension(std::string_view fileName);

bool IsOpenDocument(std::string_view fileName);

// ".docx", ".xlsx", ".pptx"
const std::vector<std::string>& OfficeOpenXmlExtensions();
bool IsOfficeOpenXml(std::string_view fileName);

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

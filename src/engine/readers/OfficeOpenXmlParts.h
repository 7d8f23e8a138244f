// Which parts of an Office Open XML document (Word, spreadsheet,
// presentation) hold its text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quelvano {

// The local part of a qualified XML name ("w:p" -> "p").
std::string_view LocalXmlName(std::string_view qualifiedName) noexcept;

// One sheet of a workbook or one slide of a presentation: its part and the
// name it shows (a sheet's; empty for a slide).
struct TShownPart {
    std::string Part;
    std::string Name;
};

enum class TOfficeFlavour { None, Word, Workbook, Presentation };

// What an Office Open XML package is and where its main part is.
struct TOfficePackage {
    TOfficeFlavour Flavour = TOfficeFlavour::None;
    std::string MainPart;  // "word/document.xml", or what the package names
};

// The package's main part, as Office finds it: the one its relationships
// (packageRelations, the text of "_rels/.rels") name as the office document;
// else the usual one of the extension (word/document.xml, xl/workbook.xml,
// ppt/presentation.xml), else any of those (a file saved under another
// kind's name). Its flavour is told by the folder it is in (word/, xl/, ppt/),
// else by the extension. None when the archive does not hold it.
TOfficePackage OfficePackageOf(std::string_view packageRelations, std::string_view extension,
                               const std::vector<std::string>& entryNames);

// The relationships part of a part: "word/_rels/document.xml.rels".
std::string RelationsPartOf(std::string_view part);

// The parts of the package that hold its text, in the order they are
// searched, among the archive's entry names (letter case ignored): of a Word
// document its main part, then the headers, footers, footnotes and endnotes
// of the main part's folder; of a workbook the shared strings, then each
// sheet; of a presentation each slide, then each slide's notes; last, the
// data of the SmartArt diagrams of any of them. The sheets and
// slides are those shown (the main part's, ShownParts) when it names any,
// else the numbered parts; numbered parts in number order.
std::vector<std::string> OfficeOpenXmlParts(const TOfficePackage& package,
                                            const std::vector<std::string>& entryNames,
                                            const std::vector<TShownPart>& shown = {});
// The same for a package without relationships, told by its extension.
std::vector<std::string> OfficeOpenXmlParts(std::string_view extension,
                                            const std::vector<std::string>& entryNames);
// The sheets or the slides in the order the document shows them, from its
// main part (xl/workbook.xml: sheet elements; ppt/presentation.xml: sldId
// elements) and that part's relationships, which name their parts (relative
// to the main part's folder). What cannot be read is left out.
std::vector<TShownPart> ShownParts(std::string_view mainXml, std::string_view relationsXml,
                                   std::string_view mainPart);

}  // namespace quelvano

/*
 * Works out which entries of an Office Open XML archive hold text, and in what order to search
 * them. It works only on entry names and XML text passed in, and opens no archive itself.
 * OfficePackageOf settles the main part and the flavour; RelationsPartOf names the entry with that
 * part's relationships; ShownParts joins the XML of both into the sheets or slides shown;
 * OfficeOpenXmlParts turns the results into the final list. Nothing is kept between calls, and XML
 * that breaks off still yields the elements before the break.
 */
#include "OfficeOpenXmlParts.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>

#include <expat.h>

#include <map>

#include "AsciiText.h"

namespace quelvano {

namespace {

// The entries named prefix<number>.xml (letter case ignored), in number order.
std::vector<std::string> Numbered(const std::vector<std::string>& names, std::string_view prefix) {
    // The prefix must be in lower case already, since it is compared with the lowered name. Each
    // number is kept beside the name as the archive spells it, so that sheet2.xml comes before
    // sheet10.xml, which sorting by name would reverse.
    std::vector<std::pair<std::uint64_t, std::string>> found;
    for (const std::string& name : names) {
        const std::string lower = LowerAsciiCopy(name);
        // At least one character must stand between the prefix and ".xml". The length is tested
        // first, so the subtractions here and below cannot wrap around.
        if (lower.size() <= prefix.size() + 4 || lower.compare(0, prefix.size(), prefix) != 0 ||
            lower.compare(lower.size() - 4, 4, ".xml") != 0) {
            continue;
        }
        const std::string_view digits =
            std::string_view(lower).substr(prefix.size(), lower.size() - prefix.size() - 4);
        std::uint64_t number = 0;
        // At most 18 digits are taken, so the number always fits in 64 bits. For a name with other
        // characters the sum is meaningless, but unsigned arithmetic only wraps and allDigits
        // drops the entry.
        bool allDigits = !digits.empty() && digits.size() < 19;
        for (const char c : digits) {
            allDigits = allDigits && c >= '0' && c <= '9';
            number = number * 10 + static_cast<std::uint64_t>(c - '0');
        }
        if (allDigits) {
            found.emplace_back(number, name);
        }
    }
    // Equal numbers, as of sheet1.xml and sheet01.xml, keep the order of the archive.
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

// Calls visit with the local name and the attributes of every element.
using TElementVisit =
    std::function<void(std::string_view local, const std::map<std::string, std::string>&)>;

// Expat is a C library, so the visitor travels as its user data and a captureless lambda calls it
// back. The parse ends before this function returns, so the reference to visit stays valid
// throughout. The const_cast only fits expat's void pointer; the visitor is not changed.
void VisitElements(std::string_view xml, const TElementVisit& visit) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr) {
        return;
    }
    XML_SetUserData(parser, const_cast<TElementVisit*>(&visit));
    XML_SetStartElementHandler(parser,
                               [](void* user, const XML_Char* name, const XML_Char** attributes) {
                                   std::map<std::string, std::string> values;
                                   // Expat gives names and values in turn, ended by a null
                                   // pointer. The parser is made without namespace handling, so
                                   // attribute names keep their prefix ("r:id"), which ShownParts
                                   // relies on.
                                   for (const XML_Char** a = attributes; a[0] != nullptr; a += 2) {
                                       values[std::string(a[0])] = a[1];
                                   }
                                   (*static_cast<TElementVisit*>(user))(LocalXmlName(name), values);
                               });
    // Expat takes the length as an int; a text too long for one is not parsed and visits nothing.
    // The result of the parse is not looked at: elements visited before an error count.
    if (xml.size() < static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE);
    }
    XML_ParserFree(parser);
}

}  // namespace

// The result points into the characters of name, so it must not outlive them.
std::string_view LocalXmlName(std::string_view name) noexcept {
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The relationships are read first, into a map from Id to Target, because the main part names its
// sheets and slides only by those ids. With main part "xl/workbook.xml", a sheet whose r:id is
// "rId3" and a target "worksheets/sheet2.xml" for "rId3", the part is "xl/worksheets/sheet2.xml".
std::vector<TShownPart> ShownParts(std::string_view mainXml, std::string_view relationsXml,
                                   std::string_view mainPart) {
    std::map<std::string, std::string> targets;
    VisitElements(relationsXml, [&](std::string_view local, const auto& attributes) {
        const auto id = attributes.find("Id");
        const auto target = attributes.find("Target");
        if (local == "Relationship" && id != attributes.end() && target != attributes.end()) {
            targets[id->second] = target->second;
        }
    });
    // Without a slash, rfind gives npos and adding 1 makes it 0, so a main part at the root has an
    // empty folder.
    const std::string_view folder = mainPart.substr(0, mainPart.rfind('/') + 1);
    std::vector<TShownPart> shown;
    VisitElements(mainXml, [&](std::string_view local, const auto& attributes) {
        if (local != "sheet" && local != "sldId") {
            return;
        }
        TShownPart part;
        // A slide has two ids: a plain "id", its number in the presentation, and a prefixed one
        // that names the relationship. Only an id with a prefix is looked up, whatever the prefix
        // is.
        for (const auto& [name, value] : attributes) {
            if (name == "name") {
                part.Name = value;
            } else if (LocalXmlName(name) == "id" && name.find(':') != std::string::npos) {
                const auto target = targets.find(value);
                if (target != targets.end()) {
                    part.Part = target->second;
                }
            }
        }
        // An id without a relationship is left out here; otherwise the folder alone would pass for
        // a part.
        if (part.Part.empty()) {
            return;
        }
        // A target with a leading slash counts from the root of the package, and entry names have
        // no such slash; other targets are relative to the main part's folder.
        part.Part =
            part.Part.front() == '/' ? part.Part.substr(1) : std::string(folder) + part.Part;
        shown.push_back(std::move(part));
    });
    return shown;
}

TOfficePackage OfficePackageOf(std::string_view packageRelations, std::string_view extension,
                               const std::vector<std::string>& names) {
    // Serves twice: as the names to try when the relationships name no main part, and for the
    // folders that tell the flavour.
    static constexpr std::pair<TOfficeFlavour, std::string_view> kUsual[] = {
        {TOfficeFlavour::Word, "word/document.xml"},
        {TOfficeFlavour::Workbook, "xl/workbook.xml"},
        {TOfficeFlavour::Presentation, "ppt/presentation.xml"},
    };
    const auto flavourOfExtension = [&] {
        if (extension == ".docx" || extension == ".docm" || extension == ".dotx") {
            return TOfficeFlavour::Word;
        }
        if (extension == ".xlsx" || extension == ".xlsm" || extension == ".xltx") {
            return TOfficeFlavour::Workbook;
        }
        if (extension == ".pptx" || extension == ".pptm" || extension == ".potx") {
            return TOfficeFlavour::Presentation;
        }
        return TOfficeFlavour::None;
    };
    TOfficePackage package;
    VisitElements(packageRelations, [&](std::string_view local, const auto& attributes) {
        const auto type = attributes.find("Type");
        const auto target = attributes.find("Target");
        // Only the end of the type is compared, because the transitional and strict forms of the
        // standard put different addresses before it. The first relationship that fits wins.
        constexpr std::string_view kOfficeDocument = "/officeDocument";
        if (local != "Relationship" || type == attributes.end() || target == attributes.end() ||
            !package.MainPart.empty() || type->second.size() < kOfficeDocument.size() ||
            type->second.compare(type->second.size() - kOfficeDocument.size(),
                                 kOfficeDocument.size(), kOfficeDocument) != 0) {
            return;
        }
        std::string_view part = target->second;
        while (!part.empty() && (part.front() == '/' || part.substr(0, 2) == "./")) {
            part.remove_prefix(part.front() == '/' ? 1 : 2);
        }
        package.MainPart = std::string(part);
    });
    // A main part that is named but absent ends the search: the usual names are tried only when
    // the relationships named none.
    if (!package.MainPart.empty() && !Has(names, package.MainPart)) {
        package.MainPart.clear();  // named, and not there
    } else if (package.MainPart.empty()) {
        const TOfficeFlavour expected = flavourOfExtension();
        for (const auto& [flavour, part] : kUsual) {
            // The extension's own part replaces one found earlier; without it, the first present
            // in table order stays. For ".pptx" with both word/document.xml and
            // ppt/presentation.xml there, the first is taken and then replaced.
            if (Has(names, part) && (flavour == expected || package.MainPart.empty())) {
                package.MainPart = std::string(part);
            }
        }
    }
    if (package.MainPart.empty()) {
        return {};
    }
    const std::string lower = LowerAsciiCopy(package.MainPart);
    package.Flavour = flavourOfExtension();
    // The folder outranks the extension: a ".docx" whose main part is xl/workbook.xml is a
    // workbook. In another folder the extension's flavour stands.
    for (const auto& [flavour, usual] : kUsual) {
        const std::string_view folder = usual.substr(0, usual.find('/') + 1);
        if (lower.compare(0, folder.size(), folder) == 0) {
            package.Flavour = flavour;
        }
    }
    if (package.Flavour == TOfficeFlavour::None) {
        return {};
    }
    return package;
}

// A part at the root gets "_rels/name.rels", and an empty part gives "_rels/.rels", the
// relationships of the package itself.
std::string RelationsPartOf(std::string_view part) {
    const std::size_t slash = part.rfind('/');
    const std::string_view folder = slash == std::string_view::npos ? "" : part.substr(0, slash + 1);
    const std::string_view name = slash == std::string_view::npos ? part : part.substr(slash + 1);
    return std::string(folder) + "_rels/" + std::string(name) + ".rels";
}

std::vector<std::string> OfficeOpenXmlParts(const TOfficePackage& package,
                                            const std::vector<std::string>& names,
                                            const std::vector<TShownPart>& shown) {
    std::vector<std::string> parts;
    // In lower case, as Numbered needs its prefix. Names built from this folder may differ in
    // letter case from the archive's entries, so they have to be looked up ignoring case.
    const std::string folder =
        LowerAsciiCopy(package.MainPart.substr(0, package.MainPart.rfind('/') + 1));
    // The shown parts that are there, in the order shown; else the numbered.
    const auto shownOrNumbered = [&](std::string_view numbered) {
        std::vector<std::string> there;
        for (const TShownPart& part : shown) {
            if (Has(names, part.Part)) {
                there.push_back(part.Part);
            }
        }
        // All or nothing: once one shown part is in the archive, numbered parts that are not shown
        // are left out.
        return there.empty() ? Numbered(names, folder + std::string(numbered)) : there;
    };
    switch (package.Flavour) {
        case TOfficeFlavour::Word:
            parts.push_back(package.MainPart);
            Append(parts, Numbered(names, folder + "header"));
            Append(parts, Numbered(names, folder + "footer"));
            for (const char* notes : {"footnotes.xml", "endnotes.xml"}) {
                if (Has(names, folder + notes)) {
                    parts.push_back(folder + notes);
                }
            }
            break;
        case TOfficeFlavour::Workbook:
            if (Has(names, folder + "sharedStrings.xml")) {
                parts.push_back(folder + "sharedStrings.xml");
            }
            Append(parts, shownOrNumbered("worksheets/sheet"));
            break;
        case TOfficeFlavour::Presentation:
            Append(parts, shownOrNumbered("slides/slide"));
            // Notes follow their own numbers, not the order in which the slides are shown.
            Append(parts, Numbered(names, folder + "notesslides/notesslide"));
            break;
        case TOfficeFlavour::None:
            return parts;
    }
    // The text of SmartArt diagrams, shown on the page or the slide: their
    // data (the drawing of each repeats it).
    Append(parts, Numbered(names, folder + "diagrams/data"));
    return parts;
}

// Empty relationships visit no element, so the main part comes from the usual names, and with no
// shown parts the sheets and slides are the numbered ones.
std::vector<std::string> OfficeOpenXmlParts(std::string_view extension,
                                            const std::vector<std::string>& names) {
    return OfficeOpenXmlParts(OfficePackageOf({}, extension, names), names);
}

}  // namespace quelvano

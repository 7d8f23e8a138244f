#include "Office97.h"

#include <cerrno>
#include <cstring>

#include "AsciiText.h"
#include "DocumentKinds.h"
#include "HtmlText.h"
#include "InstallationSettings.h"
#include "LineSearch.h"
#include "PathNames.h"
#include "PdfSearch.h"
#include "ReadableFile.h"
#include "RtfText.h"
#include "XmlTextSearch.h"

namespace quelvano {

namespace {

constexpr std::string_view kCompoundFileMagic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
// How much of a file its format is told from.
constexpr std::size_t kHeadBytes = 1024;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsAsciiNoCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

TStoredFormat StoredFormatOf(std::string_view head) {
    if (head.substr(0, kCompoundFileMagic.size()) == kCompoundFileMagic) {
        return TStoredFormat::CompoundFile;
    }
    if (head.substr(0, 3) == "\xEF\xBB\xBF") {
        head.remove_prefix(3);
    }
    if (head.substr(0, 5) == "{\\rtf") {
        return TStoredFormat::Rtf;
    }
    if (head.substr(0, 4) == std::string_view("PK\x03\x04", 4)) {
        return TStoredFormat::Zip;  // an Office Open XML file under the old name
    }
    while (!head.empty() && (head.front() == ' ' || head.front() == '\t' || head.front() == '\r' ||
                             head.front() == '\n')) {
        head.remove_prefix(1);
    }
    if (StartsWithNoCase(head, "<!doctype html") || StartsWithNoCase(head, "<html")) {
        return TStoredFormat::Html;
    }
    // An XML declaration or a comment before the page's first element.
    if (StartsWithNoCase(head, "<?xml") || StartsWithNoCase(head, "<!--")) {
        const std::string lower = LowerAsciiCopy(head);
        if (lower.find("<html") != std::string::npos) {
            return TStoredFormat::Html;
        }
    }
    return TStoredFormat::Other;
}

TConverterCommand Office97Command(std::string_view extension) {
    const bool sheet = extension == ".xls";
    const std::string configured = InstallationSettings().Text(sheet ? "xls2csv_path" : "catdoc_path");
    TConverterCommand command;
    command.Program = !configured.empty() && PathExists(configured) ? configured : std::string();
    // catdoc: a paragraph on a line, a table's cells on its row's line
    // parted by tabulations. xls2csv: a sheet's row on a line, its cells parted
    // by tabulations and not quoted, the sheets parted by form feeds (the
    // pages of the text). The tabulations then end lines: a cell is a line.
    command.Arguments = sheet ? std::vector<std::string>{"-q0", "-c", "\t", "-d", "utf-8", "/dev/stdin"}
                              : std::vector<std::string>{"-w", "-d", "utf-8", "/dev/stdin"};
    // Both end with 1 on a broken file and with 69 on an encrypted one;
    // xls2csv says that a file is no compound file and ends with 0.
    command.DocumentErrors = {1, 69};
    command.DocumentErrorWords = {"is not OLE file", "is encrypted"};
    command.Reason = Office97Reason;
    command.Missing = sheet ? "xls2csv non trovato" : "catdoc non trovato";
    command.TabsEndLines = true;
    command.LinesApart = true;
    return command;
}

std::string Office97Reason(const std::string& said) {
    const std::string lower = LowerAsciiCopy(said);
    if (lower.find("encrypt") != std::string::npos) {
        return "documento protetto";
    }
    for (const char* broken : {"broken", "bad ", "can't read", "error read", "alloc error",
                               "size error", "length error"}) {
        if (lower.find(broken) != std::string::npos) {
            return "documento danneggiato";
        }
    }
    return "formato non riconosciuto";
}

TSearchOutcome SearchOffice97File(TTextMatcher& matcher, const std::string& fileName,
                                  const std::atomic<bool>* stop, TFoundPlace* found,
                                  std::string* failureReason, std::string* title) {
    std::string head;
    {
        const TReadableFile file(fileName);
        if (!file.Regular()) {
            return Failed(failureReason, file.Problem());
        }
        head.resize(kHeadBytes);
        const ssize_t n = file.ReadAt(head.data(), head.size(), 0);
        if (n < 0) {
            return Failed(failureReason, std::strerror(errno));
        }
        head.resize(static_cast<std::size_t>(n));
    }
    const std::string extension = LowerExtension(fileName);
    TTextPlace place;
    TTextPlace* wanted = found != nullptr ? &place : nullptr;
    TSearchOutcome outcome = TSearchOutcome::soNotFound;
    TMatchPlace where;
    switch (StoredFormatOf(head)) {
        case TStoredFormat::CompoundFile: {
            std::string reason;
            outcome = SearchConvertedText(matcher, fileName, Office97Command(extension), stop,
                                          reason, wanted);
            if (failureReason != nullptr) {
                *failureReason = std::move(reason);
            }
            where = extension == ".xls"
                        ? TMatchPlace{TPlaceKind::Sheet, 0, std::to_string(place.Page)}
                        : TMatchPlace{TPlaceKind::Paragraph, place.Line, {}};
            break;
        }
        case TStoredFormat::Rtf:
            outcome = SearchRtfFile(matcher, fileName, stop, wanted, failureReason);
            where = {TPlaceKind::Paragraph, place.Line, {}};
            break;
        case TStoredFormat::Html:
            outcome = SearchHtmlFile(matcher, fileName, stop, wanted, failureReason, title);
            where = {TPlaceKind::Paragraph, place.Line, {}};
            break;
        case TStoredFormat::Zip:
            // Word and Excel open it as what it is, and so is it read.
            return SearchOfficeOpenXml(matcher, fileName, stop, found, failureReason);
        case TStoredFormat::Other:
            return Failed(failureReason, "formato non riconosciuto");
    }
    if (outcome == TSearchOutcome::soFound && found != nullptr) {
        *found = {std::move(where), std::move(place.Snippet)};
    }
    return outcome;
}

}  // namespace quelvano

#include "Office97.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "AsciiText.h"
#include "DocumentKinds.h"
#include "HtmlText.h"
#include "InstallationSettings.h"
#include "LineSearch.h"
#include "PathNames.h"
#include "ConvertedText.h"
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

// The most of a workbook stream read for its sheets' names: the records that
// name them come first, before the sheets.
constexpr std::size_t kLongestGlobals = std::size_t{4} << 20;

}  // namespace

std::vector<std::string> WorksheetNames(std::string_view stream) {
    constexpr std::uint16_t kBoundSheet = 0x0085;
    constexpr std::uint16_t kEnd = 0x000A;
    const auto number = [](std::string_view bytes, std::size_t at) {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                          (static_cast<unsigned char>(bytes[at + 1]) << 8));
    };
    std::vector<std::string> names;
    std::size_t at = 0;
    while (stream.size() - at >= 4) {
        const std::uint16_t type = number(stream, at);
        const std::size_t length = number(stream, at + 2);
        if (stream.size() - at - 4 < length) {
            break;  // cut short
        }
        const std::string_view data = stream.substr(at + 4, length);
        at += 4 + length;
        if (type == kEnd) {
            break;  // the end of the workbook's globals
        }
        if (type != kBoundSheet || data.size() < 7) {
            continue;
        }
        const auto kind = static_cast<unsigned char>(data[5]);
        const std::size_t count = static_cast<unsigned char>(data[6]);
        std::string name;
        // BIFF8: a flags byte, then the characters, 16 bits each when its
        // low bit is set; BIFF5: the bytes themselves.
        const bool biff8 = data.size() >= 8 && (data.size() == 8 + count ||
                                               data.size() == 8 + 2 * count);
        const bool wide = biff8 && (data[7] & 1) != 0;
        if (wide && data.size() < 8 + 2 * count) {
            continue;  // says 16 bits a character, holds 8
        }
        if (wide) {
            std::u16string units;
            for (std::size_t i = 0; i < count; ++i) {
                units.push_back(static_cast<char16_t>(number(data, 8 + 2 * i)));
            }
            for (std::size_t i = 0; i < units.size(); ++i) {
                char32_t c = units[i];
                if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                    units[i + 1] <= 0xDFFF) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
                } else if (c >= 0xD800 && c <= 0xDFFF) {
                    c = '?';
                }
                AppendUtf8(c, name);
            }
        } else if (biff8 || data.size() >= 7 + count) {
            AppendLineAsUtf8(data.substr(biff8 ? 8 : 7, count), name);
        } else {
            continue;
        }
        if (kind == 0) {
            names.push_back(RecodeUtf8(name));
        }
    }
    return names;
}

std::vector<std::string> WorkbookSheetNames(int fd) {
    static const bool initialised = [] {
        gsf_init();
        return true;
    }();
    (void)initialised;
    const int own = ::dup(fd);
    if (own < 0) {
        return {};
    }
    FILE* file = ::fdopen(own, "rb");
    if (file == nullptr) {
        ::close(own);
        return {};
    }
    GError* error = nullptr;
    GsfInput* input = gsf_input_stdio_new_FILE("workbook", file, FALSE);  // closes file
    std::vector<std::string> names;
    if (input != nullptr) {
        GsfInfile* compound = gsf_infile_msole_new(input, &error);
        if (compound != nullptr) {
            GsfInput* stream = gsf_infile_child_by_name(compound, "Workbook");
            if (stream == nullptr) {
                stream = gsf_infile_child_by_name(compound, "Book");  // BIFF5
            }
            if (stream != nullptr) {
                const auto size = static_cast<std::size_t>(
                    std::min<gsf_off_t>(gsf_input_size(stream), kLongestGlobals));
                std::string bytes(size, '\0');
                if (size > 0 && gsf_input_read(stream, size,
                                               reinterpret_cast<guint8*>(bytes.data())) != nullptr) {
                    names = WorksheetNames(bytes);
                }
                g_object_unref(stream);
            }
            g_object_unref(compound);
        }
        g_object_unref(input);
    } else {
        std::fclose(file);
    }
    if (error != nullptr) {
        g_error_free(error);
    }
    return names;
}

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

bool Office97ConverterPresent(const TDocumentKind& kind) {
    return !Office97Command(kind.Extensions.front()).Program.empty();
}

TReadResult ReadOffice97(const TReadRequest& request) {
    std::string head(kHeadBytes, '\0');
    const ssize_t n = request.File.ReadAt(head.data(), head.size(), 0);
    if (n < 0) {
        return FailedRead(std::strerror(errno));
    }
    head.resize(static_cast<std::size_t>(n));
    const std::string extension = LowerExtension(request.Path);
    switch (StoredFormatOf(head)) {
        case TStoredFormat::CompoundFile:
            break;
        // Word and Excel open these as what they are, and so are they read.
        case TStoredFormat::Rtf:
            return ReadRtf(request);
        case TStoredFormat::Html:
            return ReadHtml(request);
        case TStoredFormat::Zip:
            return ReadOfficeOpenXml(request);
        case TStoredFormat::Other:
            return FailedRead("formato non riconosciuto");
    }
    TReadResult result;
    TTextPlace place;
    result.Outcome = SearchConvertedText(request.Matcher, request.File, request.Path,
                                         Office97Command(extension), request.Stop, result.Reason,
                                         request.WantsPlace ? &place : nullptr);
    TMatchPlace where;
    if (extension == ".xls") {
        // By the name the sheet shows, as of the other kinds; its number
        // when the names cannot be read.
        std::string sheet = std::to_string(place.Page);
        if (result.Outcome == TSearchOutcome::soFound && request.WantsPlace) {
            const std::vector<std::string> names = WorkbookSheetNames(request.File.Fd());
            if (place.Page >= 1 && place.Page <= names.size()) {
                sheet = names[place.Page - 1];
            }
        }
        where = {TPlaceKind::Sheet, 0, std::move(sheet)};
    } else {
        where = {TPlaceKind::Paragraph, place.Line, {}};
    }
    result.Found = {std::move(where), std::move(place.Snippet)};
    return result;
}

}  // namespace quelvano

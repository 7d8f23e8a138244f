/*
 * Builds small ZIP, ODT, DOCX, XLSX and PPTX files for tests. The office writers put together just
 * enough XML as strings and hand a list of entries to WriteZip, which does the packing with
 * libzip. WriteOverlappingZip goes further: it reads the finished ZIP back as bytes and edits its
 * central directory by hand, which libzip isn't used for.
 */
#include "OdfBuilder.h"

#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace quelvano::test {

void WriteZip(const std::string& path, const std::vector<ZipEntrySpec>& entries) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    int error = 0;
    // ZIP_TRUNCATE makes an existing file start empty, so entries from an earlier call don't
    // remain.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        throw std::runtime_error("zip_open failed for " + path);
    }
    for (const ZipEntrySpec& entry : entries) {
        // libzip reads the buffer at zip_close, so it must outlive this loop.
        zip_source_t* source = zip_source_buffer(archive, entry.Data.data(), entry.Data.size(), 0);
        // A null source is turned into -1, so both failures share the branch below.
        const zip_int64_t index =
            source == nullptr ? -1
                              : zip_file_add(archive, entry.Name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // A successful add hands the source over to the archive; after a failed one it still
            // belongs to this function.
            zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("zip_file_add failed for " + entry.Name);
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                 entry.Stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    // The file is written here. When that fails the archive stays open, so it has to be discarded
    // as well.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("zip_close failed for " + path);
    }
}

namespace {

// Reads a little-endian number of up to 4 bytes, starting from the highest: bytes 34 12 (hex) give
// 0x12, then 0x12 << 8 | 0x34 = 0x1234. The cast to unsigned char keeps bytes from 0x80 up from
// turning negative and spoiling the higher bits.
std::uint32_t Little(const std::string& bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

// The reverse of Little; bits that don't fit in width bytes are dropped.
void SetLittle(std::string& bytes, std::size_t at, int width, std::uint32_t value) {
    for (int i = 0; i < width; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xFF);
    }
}

}  // namespace

// Makes several names share one member's data. The last directory record is copied once for each
// alias with only the name changed, so each copy still holds the same offset of the local header.
// Needs at least one entry, and aliases exactly as long as the last entry's name; another length
// throws, after the plain ZIP was already written.
void WriteOverlappingZip(const std::string& path, const std::vector<ZipEntrySpec>& entries,
                         const std::vector<std::string>& aliases) {
    WriteZip(path, entries);
    std::string zip = ReadFileBytes(path);
    // The end record comes last in the file, hence the search from the back. It holds the
    // directory's size at offset 12 and its position at 16.
    const std::size_t end = zip.rfind(std::string("PK\x05\x06", 4));
    const std::size_t directory = Little(zip, end + 16, 4);
    const std::size_t directorySize = Little(zip, end + 12, 4);
    // The last record of the central directory: 46 bytes, then name, extra
    // field and comment.
    std::size_t last = directory;
    for (std::size_t at = directory; at < directory + directorySize;) {
        last = at;
        // The three lengths are at offsets 28, 30 and 32. A record with a 5-byte name and neither
        // extra field nor comment takes 46 + 5 = 51 bytes.
        at += 46 + Little(zip, at + 28, 2) + Little(zip, at + 30, 2) + Little(zip, at + 32, 2);
    }
    const std::string record = zip.substr(last, directory + directorySize - last);
    std::string more;
    for (const std::string& alias : aliases) {
        std::string copy = record;
        if (alias.size() != Little(record, 28, 2)) {
            throw std::runtime_error("alias of another length: " + alias);
        }
        // With equal lengths the record keeps its size, and its name length field stays right.
        copy.replace(46, alias.size(), alias);
        more += copy;
    }
    std::string tail = zip.substr(end);
    const auto count = static_cast<std::uint32_t>(Little(tail, 10, 2) + aliases.size());
    // The end record counts the entries twice, for this disk and in total, and both must agree: 2
    // entries and 3 aliases give 5.
    SetLittle(tail, 8, 2, count);
    SetLittle(tail, 10, 2, count);
    // Only the size changes. The copies go after the existing records, so the directory still
    // starts where it did.
    SetLittle(tail, 12, 4, static_cast<std::uint32_t>(directorySize + more.size()));
    WriteFileBytes(path, zip.substr(0, directory + directorySize) + more + tail);
}

// The body goes in as it is, so the caller must pass well-formed XML with its text already
// escaped. The office, text and table prefixes are declared for it.
std::string ContentXml(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<office:document-content "
           "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
           "office:version=\"1.3\"><office:body><office:text>" +
           body + "</office:text></office:body></office:document-content>";
}

// OpenDocument wants mimetype as the first entry and uncompressed, so that the type can be read at
// a fixed place; hence the order and the true.
void WriteOdt(const std::string& path, const std::string& body) {
    WriteZip(path, {{"mimetype", "application/vnd.oasis.opendocument.text", true},
                    {"content.xml", ContentXml(body)},
                    {"styles.xml", "<office:document-styles/>"}});
}

namespace {

// Enough for text between tags. Quotes are left alone, so the result doesn't suit attribute
// values.
std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

constexpr const char* kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
    "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";

}  // namespace

// Each string becomes a paragraph with a single run. Without xml:space="preserve" a reader could
// drop spaces at the ends of the text.
void WriteDocx(const std::string& path, const std::vector<std::string>& paragraphs) {
    std::string body;
    for (const std::string& p : paragraphs) {
        body += "<w:p><w:r><w:t xml:space=\"preserve\">" + Escaped(p) + "</w:t></w:r></w:p>";
    }
    WriteZip(path, {{"[Content_Types].xml", kContentTypes},
                    {"word/document.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\""
                     "http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
                         body + "</w:body></w:document>"}});
}

namespace {
constexpr const char* kRelationshipsNs =
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
}  // namespace

// All cells go in one row of one sheet. A cell of type "s" holds an index into the shared strings,
// not the text: for {"a", "b"} the cells hold 0 and 1. Equal texts aren't merged, which keeps the
// index equal to the position.
void WriteXlsx(const std::string& path, const std::vector<std::string>& cells) {
    const std::string ns = " xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    std::string strings, row;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        strings += "<si><t>" + Escaped(cells[i]) + "</t></si>";
        row += "<c t=\"s\"><v>" + std::to_string(i) + "</v></c>";
    }
    WriteZip(path, {{"[Content_Types].xml", kContentTypes},
                    {"xl/workbook.xml", "<workbook" + ns + " " + kRelationshipsNs +
                                            "><sheets><sheet name=\"Foglio1\" sheetId=\"1\" "
                                            "r:id=\"rId1\"/></sheets></workbook>"},
                    {"xl/_rels/workbook.xml.rels",
                     "<Relationships><Relationship Id=\"rId1\" "
                     "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
                    {"xl/sharedStrings.xml", "<sst" + ns + ">" + strings + "</sst>"},
                    {"xl/worksheets/sheet1.xml", "<worksheet" + ns + "><sheetData><row>" + row +
                                                     "</row></sheetData></worksheet>"}});
}

// A slide is reached in steps: the presentation lists relation ids, and the relations name the
// files. The first slide gets id 256, the lowest the format allows, relation rId1 and file
// slide1.xml.
void WritePptx(const std::string& path, const std::vector<std::string>& slides) {
    std::string list, relations;
    for (std::size_t i = 0; i < slides.size(); ++i) {
        const std::string id = "rId" + std::to_string(i + 1);
        list += "<p:sldId id=\"" + std::to_string(256 + i) + "\" r:id=\"" + id + "\"/>";
        relations += "<Relationship Id=\"" + id + "\" Target=\"slides/slide" +
                     std::to_string(i + 1) + ".xml\"/>";
    }
    std::vector<ZipEntrySpec> entries{
        {"[Content_Types].xml", kContentTypes},
        {"ppt/presentation.xml",
         "<p:presentation xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" " +
             std::string(kRelationshipsNs) + "><p:sldIdLst>" + list +
             "</p:sldIdLst></p:presentation>"},
        {"ppt/_rels/presentation.xml.rels", "<Relationships>" + relations + "</Relationships>"}};
    // These names must match the targets above, which are relative to the ppt folder.
    for (std::size_t i = 0; i < slides.size(); ++i) {
        entries.push_back(
            {"ppt/slides/slide" + std::to_string(i + 1) + ".xml",
             "<p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
             "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld>"
             "<p:spTree><p:sp><p:txBody><a:p><a:r><a:t>" +
                 Escaped(slides[i]) +
                 "</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>"});
    }
    WriteZip(path, entries);
}

// A file that can't be opened gives an empty string, not an exception.
std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the whole file. Zero bytes are written too, as the string's length decides. Unlike
// WriteZip, it doesn't create the folder.
void WriteFileBytes(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

}  // namespace quelvano::test

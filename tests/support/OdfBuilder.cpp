#include "OdfBuilder.h"

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace quelvano::test {

void WriteZip(const std::string& path, const std::vector<ZipEntrySpec>& entries) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        throw std::runtime_error("zip_open failed for " + path);
    }
    for (const ZipEntrySpec& entry : entries) {
        // libzip reads the buffer at zip_close, so it must outlive this loop.
        zip_source_t* source = zip_source_buffer(archive, entry.Data.data(), entry.Data.size(), 0);
        const zip_int64_t index =
            source == nullptr ? -1
                              : zip_file_add(archive, entry.Name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("zip_file_add failed for " + entry.Name);
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                 entry.Stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("zip_close failed for " + path);
    }
}

std::string ContentXml(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<office:document-content "
           "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
           "office:version=\"1.3\"><office:body><office:text>" +
           body + "</office:text></office:body></office:document-content>";
}

void WriteOdt(const std::string& path, const std::string& body) {
    WriteZip(path, {{"mimetype", "application/vnd.oasis.opendocument.text", true},
                    {"content.xml", ContentXml(body)},
                    {"styles.xml", "<office:document-styles/>"}});
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

}  // namespace quelvano::test

// Builds small ZIP archives, OpenDocument and Office Open XML files for tests,
// with libzip.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quelvano::test {

struct ZipEntrySpec {
    std::string Name;
    std::string Data;
    bool Stored = false;  // stored instead of deflated
};

// Writes an archive holding the entries in order; throws on failure.
void WriteZip(const std::string& path, const std::vector<ZipEntrySpec>& entries);

// The archive of WriteZip with more names in its central directory for the
// data of its last entry, as a hostile archive makes one bomb count many
// times: each alias must be as long as that entry's name.
void WriteOverlappingZip(const std::string& path, const std::vector<ZipEntrySpec>& entries,
                         const std::vector<std::string>& aliases);

// An OpenDocument text file whose content.xml has `body` inside <office:text>.
void WriteOdt(const std::string& path, const std::string& body);

// Wraps body in the namespaces and elements of a content.xml.
std::string ContentXml(const std::string& body);

// Office Open XML files of the simplest shape: a Word document of one
// paragraph per text, a workbook of one shared-string cell per text, a
// presentation of one slide per text.
void WriteDocx(const std::string& path, const std::vector<std::string>& paragraphs);
void WriteXlsx(const std::string& path, const std::vector<std::string>& cells);
void WritePptx(const std::string& path, const std::vector<std::string>& slides);

// Reads and writes whole files.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& data);

}  // namespace quelvano::test

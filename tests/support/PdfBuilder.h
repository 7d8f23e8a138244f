// Writes small PDF files whose text pdftotext can read back.
#pragma once

#include <string>
#include <vector>

namespace quelvano::test {

// One line of text per entry (ASCII), in Helvetica, top to bottom.
void WriteTextPdf(const std::string& path, const std::vector<std::string>& lines);
// The same with one page per entry of pages.
void WritePagedPdf(const std::string& path, const std::vector<std::vector<std::string>>& pages);
// One page per content stream as given (font /F1 is Helvetica).
void WriteContentPdf(const std::string& path, const std::vector<std::string>& contents);
// The objects as given (object 1 is the catalog), numbered from 1, with their
// cross-reference table: for documents built wrong on purpose.
void WriteRawPdf(const std::string& path, const std::vector<std::string>& objects);
// A stream object's text: its dictionary's entries (extra) and its bytes.
std::string PdfStream(const std::string& bytes, const std::string& extra = "");

}  // namespace quelvano::test

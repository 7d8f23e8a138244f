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

}  // namespace quelvano::test

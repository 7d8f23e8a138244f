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

// Pages of text (a line per entry, in large type) drawn by poppler
// (pdftoppm, in grey) into pictures, as a scanner makes them: one file per
// page, "<prefix>-<page>.<format>" (format "pgm", "png", "jpeg" or "tiff"),
// their paths returned.
std::vector<std::string> DrawTextPages(const std::string& prefix,
                                       const std::vector<std::vector<std::string>>& pages,
                                       const std::string& format, int dpi = 150);
// A PDF whose pages are pictures of those pages (a scan): no text at all. A
// page named in textPages (from 1) is left as text instead.
void WriteScannedPdf(const std::string& path, const std::vector<std::vector<std::string>>& pages,
                     const std::vector<int>& textPages = {}, int dpi = 150);
// A one-page PDF without text whose page (a letter page, or a square of
// side points) shows a picture of 64 x 64 grey pixels over the given share of
// its width and height; with a filter, the picture's bytes are those of a
// stream of that filter (garbage to it).
void WritePicturePdf(const std::string& path, double share, const std::string& filter = "",
                     int side = 0);

}  // namespace quelvano::test

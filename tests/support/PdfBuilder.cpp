/*
 * Builds PDF files as strings of numbered objects and, with poppler's pdftoppm, turns pages of
 * text into pictures. Lines become a content stream, then page and stream objects, and WriteRawPdf
 * joins these into a file and writes it. The page builders share a numbering: object 1 is the
 * catalog, object 2 the page tree, and object 3 the font where pages can hold text. A scan takes
 * this path twice: a temporary text PDF is drawn page by page, then the pixels come back as image
 * streams in a second PDF.
 */
#include "PdfBuilder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace quelvano::test {

namespace {
// Parentheses delimit a PDF string and the backslash escapes, so each of them gets a backslash in
// front; other bytes pass unchanged.
std::string Escape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '(' || c == ')' || c == '\\') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    return out;
}
}  // namespace

// The braces make a list of one page, so empty lines still give one blank page.
void WriteTextPdf(const std::string& path, const std::vector<std::string>& lines) {
    WritePagedPdf(path, {lines});
}

void WritePagedPdf(const std::string& path, const std::vector<std::vector<std::string>>& pages) {
    std::vector<std::string> contents;
    for (const std::vector<std::string>& lines : pages) {
        std::string stream = "BT /F1 12 Tf 14 TL 72 720 Td\n";
        for (const std::string& line : lines) {
            stream.append("(").append(Escape(line)).append(") Tj T*\n");
        }
        stream += "ET\n";
        contents.push_back(std::move(stream));
    }
    WriteContentPdf(path, contents);
}

void WriteContentPdf(const std::string& path, const std::vector<std::string>& contents) {
    // Object 2 stays empty until the page numbers for its Kids are known.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string kids;
    for (const std::string& stream : contents) {
        // An object's number is its index plus one: the first page is 4 with its content in 5, the
        // second 6 and 7. Take it before the push_back, as the page refers to its content as page
        // + 1.
        const std::size_t page = objects.size() + 1;
        kids += std::to_string(page) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                          std::to_string(page + 1) +
                          " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
        objects.push_back(PdfStream(stream));
    }
    objects[1] =
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>";
    WriteRawPdf(path, objects);
}

// Length counts exactly the given bytes, so no line break is slipped in before endstream. The
// extra entries go into the dictionary unchecked.
std::string PdfStream(const std::string& bytes, const std::string& extra) {
    return "<< /Length " + std::to_string(bytes.size()) + " " + extra + " >>\nstream\n" + bytes +
           "endstream";
}

void WriteRawPdf(const std::string& path, const std::vector<std::string>& objects) {
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Must be noted before the object is appended. The header line takes 9 bytes, so object 1
        // starts at offset 9.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // One more than the objects, because the table opens with entry 0, the head of the free list.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        char entry[32];
        // Each entry must be exactly 20 bytes, since readers find entry n by its position; the
        // space before the newline makes up the two-byte line end.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // A file that could not be opened has already put the stream in a failed state, so this check
    // covers that too.
    if (!(out << pdf)) {
        throw std::runtime_error("cannot write " + path);
    }
}

namespace {

std::string LargeTextPage(const std::vector<std::string>& lines) {
    std::string stream = "BT /F1 24 Tf 32 TL 60 700 Td\n";
    for (const std::string& line : lines) {
        stream.append("(").append(Escape(line)).append(") Tj T*\n");
    }
    return stream + "ET\n";
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

std::vector<std::string> DrawTextPages(const std::string& prefix,
                                       const std::vector<std::vector<std::string>>& pages,
                                       const std::string& format, int dpi) {
    const std::string text = prefix + "-text.pdf";
    std::vector<std::string> contents;
    for (const std::vector<std::string>& lines : pages) {
        contents.push_back(LargeTextPage(lines));
    }
    WriteContentPdf(text, contents);
    // With -gray pdftoppm writes PGM by default, so that format needs no option.
    const std::string option = format == "pgm" ? "" : "-" + format;
    std::vector<std::string> drawn;
    for (std::size_t page = 1; page <= pages.size(); ++page) {
        const std::string out = prefix + "-" + std::to_string(page);
        // One run per page, and -singlefile keeps pdftoppm from adding a page number of its own to
        // the name built above.
        const std::string command = "pdftoppm -gray -singlefile -r " + std::to_string(dpi) + " " +
                                    option + " -f " + std::to_string(page) + " -l " +
                                    std::to_string(page) + " '" + text + "' '" + out + "'";
        if (std::system(command.c_str()) != 0) {
            throw std::runtime_error("cannot run: " + command);
        }
        // The extensions are pdftoppm's own, so "jpeg" gives .jpg and "tiff" gives .tif.
        drawn.push_back(out + "." + (format == "jpeg" ? "jpg" : format == "tiff" ? "tif" : format));
    }
    std::filesystem::remove(text);
    return drawn;
}

void WritePicturePdf(const std::string& path, double share, const std::string& filter,
                     int side) {
    const int pageWidth = side > 0 ? side : 612;
    const int pageHeight = side > 0 ? side : 792;
    // The cm matrix stretches the image's unit square from the lower left corner: a share of 0.5
    // on the letter page covers 306 x 396 points, a quarter of its area.
    const std::string width = std::to_string(pageWidth * share);
    const std::string height = std::to_string(pageHeight * share);
    WriteRawPdf(path, {"<< /Type /Catalog /Pages 2 0 R >>",
                       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(pageWidth) +
                           " " + std::to_string(pageHeight) +
                           "] /Contents 4 0 R /Resources << /XObject << /Im1 5 0 R >> >> >>",
                       PdfStream("q " + width + " 0 0 " + height + " 0 0 cm /Im1 Do Q\n"),
                       PdfStream(std::string(64 * 64, '\x80'),
                                 "/Type /XObject /Subtype /Image /Width 64 /Height 64 "
                                 "/ColorSpace /DeviceGray /BitsPerComponent 8" +
                                     (filter.empty() ? "" : " /Filter /" + filter))});
}

void WriteScannedPdf(const std::string& path, const std::vector<std::vector<std::string>>& pages,
                     const std::vector<int>& textPages, int dpi) {
    // Every page is drawn, also those to be left as text, so that drawn[i] matches pages[i].
    const std::vector<std::string> drawn = DrawTextPages(path + "-scan", pages, "pgm", dpi);
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::size_t page = objects.size() + 1;
        kids += std::to_string(page) + " 0 R ";
        const bool text =
            std::find(textPages.begin(), textPages.end(), static_cast<int>(i + 1)) !=
            textPages.end();
        if (text) {
            objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                              std::to_string(page + 1) +
                              " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
            objects.push_back(PdfStream(LargeTextPage(pages[i])));
            // Fills the picture's place, so that each page takes three objects: 4 to 6, 7 to 9 and
            // so on.
            objects.push_back("null");
            continue;
        }
        // P5, width, height, 255, then the grey bytes.
        const std::string pgm = ReadWhole(drawn[i]);
        std::istringstream header(pgm);
        std::string magic;
        int width = 0, height = 0, most = 0;
        header >> magic >> width >> height >> most;
        // Reading stops right after the 255, and a single whitespace byte parts it from the
        // pixels. For "P5", "1275 1650" and "255" on lines of their own, the pixels start at 16 +
        // 1 = 17.
        const std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                          std::to_string(page + 1) + " 0 R /Resources << /XObject << /Im1 " +
                          std::to_string(page + 2) + " 0 R >> >> >>");
        objects.push_back(PdfStream("q 612 0 0 792 0 0 cm /Im1 Do Q\n"));
        objects.push_back(PdfStream(pgm.substr(start),
                                    "/Type /XObject /Subtype /Image /Width " +
                                        std::to_string(width) + " /Height " +
                                        std::to_string(height) +
                                        " /ColorSpace /DeviceGray /BitsPerComponent 8"));
        std::filesystem::remove(drawn[i]);
    }
    // Clears the drawings of the pages left as text; for those already removed above, remove just
    // returns false.
    for (const std::string& drawnPage : drawn) {
        std::filesystem::remove(drawnPage);
    }
    objects[1] =
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
    WriteRawPdf(path, objects);
}

}  // namespace quelvano::test

#include "PdfBuilder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace quelvano::test {

namespace {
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
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string kids;
    for (const std::string& stream : contents) {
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

std::string PdfStream(const std::string& bytes, const std::string& extra) {
    return "<< /Length " + std::to_string(bytes.size()) + " " + extra + " >>\nstream\n" + bytes +
           "endstream";
}

void WriteRawPdf(const std::string& path, const std::vector<std::string>& objects) {
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!(out << pdf)) {
        throw std::runtime_error("cannot write " + path);
    }
}

}  // namespace quelvano::test

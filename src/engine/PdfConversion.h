// PDF text through the outside converter "pdftotext".
#pragma once

#include <stdexcept>
#include <string>

namespace quelvano {

// Raised when a file the program wrote itself cannot be opened again for
// reading; the worker retries such a failure for a document that exists.
class TFileOpenError : public std::runtime_error {
public:
    explicit TFileOpenError(const std::string& path);
};

// The converter: the installation's "pdftotext_path" when a file exists there,
// else "PdfToText/pdftotext" in the program's folder, else empty.
std::string FindPdfToText();

// Converts pdfPath into textPath with "pdftotext -layout" run by a two-line
// script in the temporary directory; true when the converter wrote the text
// file and printed nothing on its standard output. Throws when the script
// cannot be written or the outcome file not read.
bool ConvertPdfToText(const std::string& pdfPath, const std::string& textPath);

}  // namespace quelvano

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

struct TPdfConversion {
    bool Converted = false;
    // The converter ran and ended by itself: its outcome is the document's,
    // not the moment's (an interrupt, a missing converter).
    bool Definitive = false;
    // Why it failed, in a line: the converter's last message ("Command Line
    // Error: Incorrect password"), or why it could not run at all.
    std::string Reason;
};

// Converts pdfPath into textPath with "pdftotext -layout", run by bash from a
// script in the run's work folder. The document is opened here and handed to
// the converter as its standard input, so only a regular file that could be
// opened is ever converted (anything else fails with the reason, at once).
// Converted when the converter wrote the text file and printed nothing on its
// standard output. Its standard error goes to a file of the conversion, never
// to ours. Every file of the conversion is gone afterwards, whatever
// happened (in developer mode the script of a failed conversion stays for
// inspection). Throws when the script cannot be written or the outcome file
// not read.
TPdfConversion ConvertPdfToText(const std::string& pdfPath, const std::string& textPath);

}  // namespace quelvano

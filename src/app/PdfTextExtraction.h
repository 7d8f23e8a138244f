// A PDF document's text as "pdftotext -layout" writes it, page by page, from
// poppler in this process: the same library, the same text device and the
// same settings, so the text is the same byte for byte.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "PdfExtractorProtocol.h"

namespace quelvano {

class TPdfTextExtraction {
public:
    // Sets up poppler for this process (its global parameters, its messages
    // kept here instead of printed): call once, before confinement.
    TPdfTextExtraction();
    ~TPdfTextExtraction();
    TPdfTextExtraction(const TPdfTextExtraction&) = delete;
    TPdfTextExtraction& operator=(const TPdfTextExtraction&) = delete;

    // Extracts the document open at fd (taken over and closed). Each page's
    // text, form feed included, goes to page as soon as it is known; page
    // returns false when the rest is not wanted. stopWanted, when given, is
    // also asked while a page is drawn (a page can take seconds): true ends
    // the extraction there, the page's text unsent.
    // firstPage: the page to begin at (from 1); a document with fewer pages
    // ends there, converted.
    TExtractEnd Extract(int fd, const std::function<bool(std::string_view)>& page,
                        const std::function<bool()>& stopWanted = {}, int firstPage = 1);

    // What poppler said about the last document, as pdftotext prints it
    // ("Syntax Error (123): ...", "Command Line Error: Incorrect password"),
    // at most kLongestMessages bytes: the end of it.
    std::string_view Messages() const;
};

}  // namespace quelvano

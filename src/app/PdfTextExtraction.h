// A PDF document's text as "pdftotext -layout" writes it, page by page, from
// poppler in this process: the same library, the same text device and the
// same settings, so the text is the same byte for byte.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "PdfExtractorProtocol.h"

namespace quelvano {

class TPageRecognition;

// Where each page's text goes, with what the page was (kPageWithoutText,
// kPageRecognised); false when the rest is not wanted.
using TPageSink = std::function<bool(std::string_view text, unsigned char marks)>;

struct TExtractOptions {
    // The page to begin at (from 1); a document with fewer pages ends there,
    // converted.
    int FirstPage = 1;
    // Recognises the words of a page that has no text but pictures (a scan),
    // drawn for it; without it such a page is marked kPageWithoutText.
    TPageRecognition* Recognition = nullptr;
    // Told as the recognition of a page begins.
    std::function<void()> Recognising;
};

// Whether a page's text is blanks and form feeds only.
bool BlankText(std::string_view text);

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
    // also asked while a page is drawn or recognised (a page can take
    // seconds): true ends the extraction there, the page's text unsent.
    TExtractEnd Extract(int fd, const TPageSink& page, const std::function<bool()>& stopWanted = {},
                        const TExtractOptions& options = {});

    // What poppler said about the last document, as pdftotext prints it
    // ("Syntax Error (123): ...", "Command Line Error: Incorrect password"),
    // at most kLongestMessages bytes: the end of it.
    std::string_view Messages() const;
};

}  // namespace quelvano

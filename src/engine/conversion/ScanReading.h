// How the words of scanned pages and pictures are read (OCR, by the PDF
// extractor): the installation's settings, whether this machine can, and
// what names the reading in the text cache.
#pragma once

#include <string>
#include <vector>

#include "PdfExtractorProtocol.h"

namespace quelvano {

// The reading of scans as the settings say it and this machine allows it,
// looked at once for each value of the settings (a document's search asks,
// and a search with OCR reads thousands of documents without scans).
struct TScanReading {
    // From "ocr_languages", "ocr_data_path", "ocr_resolution" and
    // "ocr_page_timeout"; a language that is not a plain name (letters,
    // digits, "_", "-") is left out: Tesseract makes a file path of it.
    TRecognitionSettings Settings;
    // Empty when this machine can read scans so; else why not, in the user's
    // words, with what to install.
    std::string Missing;
    // The extractor's arguments for it.
    std::vector<std::string> Arguments;
    // What names it among the cache's makers: the languages, the resolution
    // and their data files as they were (an upgrade of the data, seen by the
    // next process, reads the scans again).
    std::string Marker;
};
const TScanReading& ScanReadingNow();

// The reasons of documents whose pages are pictures without text, read
// without OCR (how to turn it on, or what is missing) or with it (the
// pictures could not be read); and of a picture file searched without OCR.
inline constexpr const char* kScannedPdf = "PDF senza testo: forse una scansione";
std::string ScannedPdfReason(bool readingScans);
std::string UnreadPictureReason();

}  // namespace quelvano

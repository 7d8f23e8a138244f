// How the words of scanned pages and pictures are read (OCR, by the PDF
// extractor): the installation's settings, whether this machine can, and
// what names the reading in the text cache.
#pragma once

#include <string>
#include <vector>

namespace quelvano {

struct TScanReading {
    // Tesseract's languages, "+" between them ("ita+eng"), and the folder of
    // their data ("<language>.traineddata").
    std::string Languages;
    std::string DataFolder;
    int Resolution = 300;   // dots per inch a page is drawn at
    int PageSeconds = 60;   // the longest recognition of one page (0: none)
};

// From "ocr_languages", "ocr_data_path", "ocr_resolution" and
// "ocr_page_timeout"; a language that is not a plain name (letters, digits,
// "_", "-") is left out.
TScanReading ScanReadingSettings();

// Empty when this machine can read scans as the settings say; else why not,
// in the user's words, with what to install.
std::string ScanReadingMissing(const TScanReading& reading);
std::string ScanReadingMissing();

// The extractor's arguments for that reading.
std::vector<std::string> ScanReadingArguments(const TScanReading& reading);

// What names the reading among the cache's makers: the languages, the
// resolution and their data files as they are now (an upgrade of the data
// reads the scans again).
std::string ScanReadingMarker(const TScanReading& reading);

// The reasons of documents whose pages are pictures without text, read
// without OCR ("off": how to turn it on) or with it (the pictures could not
// be read); and of a picture file searched without OCR.
inline constexpr const char* kScannedPdf = "PDF senza testo: forse una scansione";
std::string ScannedPdfReason(bool readingScans);
std::string UnreadPictureReason();
// How the user turns OCR on, or why it cannot be.
std::string HowToReadScans();

}  // namespace quelvano

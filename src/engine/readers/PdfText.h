// PDF documents: the text of their pages as the resident, confined extractor
// gives it (quelvano-pdftext, stopping at the page that matches), or as
// pdftotext writes it when so set or when there is no extractor; from the
// text cache when it holds the document. The place is the page. A page that
// is a picture without text (a scan) is read by the extractor's recognition
// of its words (OCR) when the search reads scans; so are pictures (PNG, JPEG,
// TIFF), page by page.
#pragma once

#include <string>

#include "DocumentReader.h"

namespace quelvano {

TReadResult ReadPdf(const TReadRequest& request);
TReadResult ReadImage(const TReadRequest& request);

// What reads PDF documents now: the extractor when it is wanted and there,
// else pdftotext; empty when neither is (PDF documents are then not offered).
std::string FindPdfTextMaker();
// Whether one is there.
bool PdfTextMakerPresent(const TDocumentKind& kind);
// Whether the extractor, which reads pictures, is there.
bool PdfExtractorPresent(const TDocumentKind& kind);

// Why a PDF document could not be read, in Italian: poppler's English words
// ("Command Line Error: Incorrect password", "Syntax Error: Couldn't read xref
// table") become "protetto da password", "PDF senza pagine", "file vuoto",
// "non è un file PDF" (no "%PDF-" in its first 1,024 bytes) or "PDF
// danneggiato"; any other reason (the program's own, the system's) is kept.
std::string PdfReasonInItalian(const std::string& reason, const TReadableFile& document);

}  // namespace quelvano

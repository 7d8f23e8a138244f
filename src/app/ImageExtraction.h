// The text of a picture file (PNG, JPEG, TIFF: every page of a TIFF), as its
// words are recognised, page by page, like a PDF document's pages.
#pragma once

#include <functional>
#include <string>

#include "PdfExtractorProtocol.h"
#include "PdfTextExtraction.h"

namespace quelvano {

// The longest picture file read.
inline constexpr long long kLongestImageFile = 512LL << 20;

// Extracts the picture open at fd (taken over and closed) from its page
// options.FirstPage on, through options.Recognition (which must be set). A
// picture that cannot be read ends as DocumentError, with why (in Italian)
// in message.
TExtractEnd ExtractImage(int fd, const TPageSink& page, const std::function<bool()>& stopWanted,
                         const TExtractOptions& options, std::string& message);

}  // namespace quelvano

// The pages of a picture file (PNG, JPEG, TIFF: every page of a TIFF),
// decoded one at a time, each looked at before it is decoded: a picture too
// large for memory is refused from its header, whatever its file's size.
#pragma once

#include <functional>
#include <string>

#include "PdfExtractorProtocol.h"

struct Pix;

namespace quelvano {

// The most pixels of one picture: a larger one is not decoded (it would take
// gigabytes), and is refused with why.
inline constexpr double kMostImagePixels = 100e6;

// Decodes the pages of the picture in bytes from firstPage on (from 1) and
// hands each to page, which keeps nothing of it and returns false when the
// rest is not wanted (Stopped, unless that was the last page). A picture that cannot be read ends as
// DocumentError, with why (in Italian) in message.
TExtractEnd DecodeImagePages(const std::string& bytes, int firstPage,
                             const std::function<bool()>& stopWanted,
                             const std::function<bool(Pix*)>& page, std::string& message);

}  // namespace quelvano

// The pages of a picture file as the extractor decodes them for OCR (bytes
// anyone can put in a shared folder): every page handed over is within the
// bound of pixels, and anything else is refused with why, never decoded into
// gigabytes.
#include <leptonica/allheaders.h>

#include <cstdint>
#include <string>

#include "ImagePages.h"

// A first byte of options (the page to begin at), as the other harnesses
// take it, then the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string message;
    const quelvano::TExtractEnd end = quelvano::DecodeImagePages(
        bytes, 1 + data[0] % 3, {},
        [](Pix* picture) {
            if (static_cast<double>(pixGetWidth(picture)) * pixGetHeight(picture) >
                quelvano::kMostImagePixels) {
                __builtin_trap();
            }
            return true;
        },
        message);
    if (end == quelvano::TExtractEnd::DocumentError && message.empty()) {
        __builtin_trap();  // a refusal always says why
    }
    return 0;
}

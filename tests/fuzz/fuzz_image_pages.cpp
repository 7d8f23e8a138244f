// The pages of a picture file as the extractor decodes them for OCR (bytes
// anyone can put in a shared folder): every page handed over is within the
// bound of pixels, and anything else is refused with why, never decoded into
// gigabytes.
#include <leptonica/allheaders.h>

#include "FuzzInput.h"
#include "ImagePages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const quelvano::fuzz::TInput input(data, size);
    const std::string bytes(input.Rest);
    std::string message;
    const quelvano::TExtractEnd end = quelvano::DecodeImagePages(
        bytes, 1 + input.Flags % 3, {},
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

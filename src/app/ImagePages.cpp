/*
 * Decodes a picture held in memory and lends its pages to a callback in order. The format is
 * checked first, then each page goes through the same steps: ask whether to stop, read the header,
 * refuse bad or excessive sizes, decode, hand over. A TIFF may have several pages, while PNG and
 * JPEG go through the same loop as a single one.
 */
#include "ImagePages.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

namespace quelvano {

namespace {

// pixDestroy wants the address of the pointer, to set it to null; the by-value parameter gives it
// a copy to clear.
struct TPixFree {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using TPix = std::unique_ptr<Pix, TPixFree>;

// The pages of a TIFF file (at least 1: a file whose count cannot be read
// is tried as one picture).
int TiffPages(const std::string& bytes) {
    // fmemopen takes a non-const buffer, but mode "r" never writes to it, so the cast leaves bytes
    // unchanged.
    FILE* stream = ::fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
    if (stream == nullptr) {
        return 1;
    }
    l_int32 pages = 0;
    const bool counted = tiffGetCount(stream, &pages) == 0;
    std::fclose(stream);
    return counted && pages > 0 ? pages : 1;
}

}  // namespace

TExtractEnd DecodeImagePages(const std::string& bytes, int firstPage,
                             const std::function<bool()>& stopWanted,
                             const std::function<bool(Pix*)>& page, std::string& message) {
    message.clear();
    // Leptonica's own messages (a damaged picture) would only fill standard error.
    setMsgSeverity(L_SEVERITY_NONE);
    if (bytes.empty()) {
        message = "file vuoto";
        return TExtractEnd::DocumentError;
    }
    const auto* data = reinterpret_cast<const l_uint8*>(bytes.data());
    l_int32 format = IFF_UNKNOWN;
    // findFileFormatBuffer is given no length and looks at the first 12 bytes, so the size test
    // has to stay before it.
    if (bytes.size() < 12 || findFileFormatBuffer(data, &format) != 0 ||
        !(format == IFF_PNG || format == IFF_JFIF_JPEG || L_FORMAT_IS_TIFF(format))) {
        message = "non è un'immagine PNG, JPEG o TIFF";
        return TExtractEnd::DocumentError;
    }
    const bool tiff = L_FORMAT_IS_TIFF(format);
    const int pages = tiff ? TiffPages(bytes) : 1;
    try {
        // A firstPage of 0 or less starts at page 1; one past the last page skips the loop and
        // ends as Converted.
        for (int number = std::max(firstPage, 1); number <= pages; ++number) {
            if (stopWanted && stopWanted()) {
                return TExtractEnd::Stopped;
            }
            l_int32 width = 0, height = 0, bits = 0, samples = 0, resolution = 0, mapped = 0,
                    pageFormat = 0;
            // Pages count from 1 here but from 0 in Leptonica's TIFF readers, hence number - 1.
            const bool headed =
                tiff ? readHeaderMemTiff(data, bytes.size(), number - 1, &width, &height, &bits,
                                         &samples, &resolution, &mapped, &pageFormat) == 0
                     : pixReadHeaderMem(data, bytes.size(), &pageFormat, &width, &height, &bits,
                                        &samples, &mapped) == 0;
            if (!headed || width <= 0 || height <= 0) {
                message = "immagine danneggiata";
                return TExtractEnd::DocumentError;
            }
            // Multiplied as double because an int would overflow: 50000 × 50000 is 2.5e9, above
            // 2147483647. Exactly 10000 × 10000 still passes.
            if (static_cast<double>(width) * height > kMostImagePixels) {
                message = "immagine troppo grande (" + std::to_string(width) + " × " +
                          std::to_string(height) + " pixel)";
                return TExtractEnd::DocumentError;
            }
            // Owned by this turn of the loop, so one page is freed before the next is decoded, and
            // the callback must not keep the pointer.
            const TPix picture(tiff ? pixReadMemTiff(data, bytes.size(), number - 1)
                                    : pixReadMem(data, bytes.size()));
            if (!picture) {
                message = "immagine danneggiata";
                return TExtractEnd::DocumentError;
            }
            // The last page handed over, the picture is whole.
            if (!page(picture.get()) && number < pages) {
                return TExtractEnd::Stopped;
            }
        }
    } catch (const std::bad_alloc&) {
        return TExtractEnd::OutOfMemory;
    }
    return TExtractEnd::Converted;
}

}  // namespace quelvano

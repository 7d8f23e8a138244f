#include "ImageExtraction.h"

#include <sys/stat.h>
#include <unistd.h>

#include <leptonica/allheaders.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "PageRecognition.h"

namespace quelvano {

namespace {

struct TPixFree {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using TPix = std::unique_ptr<Pix, TPixFree>;

// The whole file, read once: the decoders read pictures from memory.
bool ReadWhole(int fd, std::string& bytes, std::string& message) {
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        message = "impossibile leggere il file";
        return false;
    }
    if (status.st_size > kLongestImageFile) {
        message = "immagine troppo grande (" + std::to_string(status.st_size >> 20) + " MiB)";
        return false;
    }
    bytes.resize(static_cast<std::size_t>(status.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got,
                                  static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            message = "impossibile leggere il file";
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// The pages of a TIFF file (at least 1: a file whose count cannot be read
// is tried as one picture).
int TiffPages(const std::string& bytes) {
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

TExtractEnd ExtractImage(int fd, const TPageSink& page, const std::function<bool()>& stopWanted,
                         const TExtractOptions& options, std::string& message) {
    message.clear();
    setMsgSeverity(L_SEVERITY_NONE);
    std::string bytes;
    const bool read = ReadWhole(fd, bytes, message);
    ::close(fd);
    if (!read) {
        return TExtractEnd::DocumentError;
    }
    if (bytes.empty()) {
        message = "file vuoto";
        return TExtractEnd::DocumentError;
    }
    const auto* data = reinterpret_cast<const l_uint8*>(bytes.data());
    l_int32 format = IFF_UNKNOWN;
    if (bytes.size() < 12 || findFileFormatBuffer(data, &format) != 0 ||
        !(format == IFF_PNG || format == IFF_JFIF_JPEG || L_FORMAT_IS_TIFF(format))) {
        message = "non è un'immagine PNG, JPEG o TIFF";
        return TExtractEnd::DocumentError;
    }
    const bool tiff = L_FORMAT_IS_TIFF(format);
    const int pages = tiff ? TiffPages(bytes) : 1;
    try {
        for (int number = std::max(options.FirstPage, 1); number <= pages; ++number) {
            if (stopWanted && stopWanted()) {
                return TExtractEnd::Stopped;
            }
            l_int32 width = 0, height = 0, bits = 0, samples = 0, resolution = 0, mapped = 0,
                    pageFormat = 0;
            const bool headed =
                tiff ? readHeaderMemTiff(data, bytes.size(), number - 1, &width, &height, &bits,
                                         &samples, &resolution, &mapped, &pageFormat) == 0
                     : pixReadHeaderMem(data, bytes.size(), &pageFormat, &width, &height, &bits,
                                        &samples, &mapped) == 0;
            if (!headed || width <= 0 || height <= 0) {
                message = "immagine danneggiata";
                return TExtractEnd::DocumentError;
            }
            if (static_cast<double>(width) * height > kMostImagePixels) {
                message = "immagine troppo grande (" + std::to_string(width) + " × " +
                          std::to_string(height) + " pixel)";
                return TExtractEnd::DocumentError;
            }
            const TPix picture(tiff ? pixReadMemTiff(data, bytes.size(), number - 1)
                                    : pixReadMem(data, bytes.size()));
            if (!picture) {
                message = "immagine danneggiata";
                return TExtractEnd::DocumentError;
            }
            if (options.Recognising) {
                options.Recognising();
            }
            std::string text;
            const int dpi = pixGetXRes(picture.get());
            switch (options.Recognition->Recognise(picture.get(), dpi >= 70 ? dpi : 0,
                                                   stopWanted, text)) {
                case TPageRecognition::TEnd::Read:
                    break;
                case TPageRecognition::TEnd::Stopped:
                    return TExtractEnd::Stopped;
                case TPageRecognition::TEnd::TimedOut:
                    return TExtractEnd::RecognitionTimedOut;
            }
            text += '\f';
            if (!page(text, kPageRecognised)) {
                return TExtractEnd::Stopped;
            }
        }
    } catch (const std::bad_alloc&) {
        return TExtractEnd::OutOfMemory;
    }
    return TExtractEnd::Converted;
}

}  // namespace quelvano

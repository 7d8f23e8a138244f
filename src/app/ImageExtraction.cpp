/*
 * Turns a picture file into recognised text. The descriptor is read whole into memory and closed,
 * then DecodeImagePages decodes the bytes and calls back with one picture at a time, which
 * options.Recognition reads and the caller's sink receives as text. That callback can only answer
 * true or false, so the reason a recognition ended early is kept in a captured variable, which
 * wins over the decoder's own result.
 */
#include "ImageExtraction.h"

#include <sys/stat.h>
#include <unistd.h>

#include <leptonica/allheaders.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "ImagePages.h"
#include "PageRecognition.h"

namespace quelvano {

namespace {

// The whole file, read once: the decoders read pictures from memory.
bool ReadWhole(int fd, std::string& bytes, std::string& message) {
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        message = "impossibile leggere il file";
        return false;
    }
    // Checked before the resize below, so an oversized file costs no memory. The shift turns bytes
    // into whole MiB: 629145600 >> 20 is 600.
    if (status.st_size > kLongestImageFile) {
        message = "immagine troppo grande (" + std::to_string(status.st_size >> 20) + " MiB)";
        return false;
    }
    bytes.resize(static_cast<std::size_t>(status.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        // The offset is given each time, so reading starts at the file's beginning wherever the
        // descriptor stands, and a short read simply continues from got.
        const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got,
                                  static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the file shrank after fstat; going on would loop forever.
        if (n <= 0) {
            message = "impossibile leggere il file";
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

TExtractEnd ExtractImage(int fd, const TPageSink& page, const std::function<bool()>& stopWanted,
                         const TExtractOptions& options, std::string& message) {
    message.clear();
    std::string bytes;
    const bool read = ReadWhole(fd, bytes, message);
    ::close(fd);
    if (!read) {
        return TExtractEnd::DocumentError;
    }
    TExtractEnd recognition = TExtractEnd::Converted;
    const TExtractEnd end = DecodeImagePages(
        bytes, options.FirstPage, stopWanted,
        [&](Pix* picture) {
            if (options.Recognising) {
                options.Recognising();
            }
            std::string text;
            const int dpi = pixGetXRes(picture);
            // A resolution below 70, or 0 when the picture states none, is passed on as not known.
            switch (options.Recognition->Recognise(picture, dpi >= 70 ? dpi : 0, stopWanted,
                                                   text)) {
                case TPageRecognition::TEnd::Read:
                    break;
                case TPageRecognition::TEnd::Stopped:
                    recognition = TExtractEnd::Stopped;
                    return false;
                case TPageRecognition::TEnd::TimedOut:
                    recognition = TExtractEnd::RecognitionTimedOut;
                    return false;
                case TPageRecognition::TEnd::Failed:
                    recognition = TExtractEnd::DocumentError;
                    message = "lettura delle scansioni non disponibile";
                    return false;
            }
            text += '\f';
            return page(text, kPageRecognised);
        },
        message);
    // A timeout on the last page shows why recognition is asked first: the decoder then returns
    // Converted, since no page was left to refuse.
    return recognition != TExtractEnd::Converted ? recognition : end;
}

}  // namespace quelvano

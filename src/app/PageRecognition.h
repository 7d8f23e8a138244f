// The text of a page that is a picture (a scan): Tesseract in this process,
// one thread, its language data read once before the confinement and loaded
// from memory at the first page to recognise (an extractor that meets no
// scan never pays for it).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "PdfExtractorProtocol.h"

struct Pix;

namespace tesseract {
class TessBaseAPI;
}

namespace quelvano {

class TPageRecognition {
public:
    TPageRecognition();
    ~TPageRecognition();
    TPageRecognition(const TPageRecognition&) = delete;
    TPageRecognition& operator=(const TPageRecognition&) = delete;

    // Reads the languages' data files: false, with why, when it cannot.
    bool Start(const TRecognitionSettings& settings, std::string& why);
    const TRecognitionSettings& Settings() const { return settings_; }

    // Failed: Tesseract could not be made ready from its data.
    enum class TEnd { Read, TimedOut, Stopped, Failed };
    // The words of a picture of 8-bit grey pixels (rows of stride bytes),
    // drawn at resolution (0: not known), line by line, in text. stop is
    // asked between words.
    TEnd Recognise(const unsigned char* grey, int width, int height, int stride, int resolution,
                   const std::function<bool()>& stop, std::string& text);
    // The same of a picture decoded already (any depth).
    TEnd Recognise(Pix* picture, int resolution, const std::function<bool()>& stop,
                   std::string& text);

private:
    // Tesseract made ready from the data read, once; false when it cannot be.
    bool Ready();
    TEnd Run(int resolution, const std::function<bool()>& stop, std::string& text);

    TRecognitionSettings settings_;
    std::unique_ptr<tesseract::TessBaseAPI> api_;
    bool failed_ = false;
};

}  // namespace quelvano

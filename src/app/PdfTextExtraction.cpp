#include "PdfTextExtraction.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

#include <GfxState.h>
#include <GlobalParams.h>
#include <OutputDev.h>
#include <PDFDoc.h>
#include <SplashOutputDev.h>
#include <Stream.h>
#include <TextOutputDev.h>
#include <goo/gfile.h>
#include <splash/SplashBitmap.h>

#include "PageRecognition.h"

namespace quelvano {

namespace {

std::string messages;
// How many messages poppler said in all: a picture it could not draw says so.
std::size_t messagesSaid = 0;

void KeepMessage(ErrorCategory category, Goffset position, const char* message) {
    ++messagesSaid;
    // pdftotext's own wording of a message.
    static constexpr std::array<const char*, 8> kCategories{
        "Syntax Warning", "Syntax Error",     "Config Error",          "Command Line Error",
        "I/O Error",      "Permission Error", "Unimplemented Feature", "Internal Error"};
    const auto index = static_cast<std::size_t>(category);
    std::string line = index < kCategories.size() ? kCategories[index] : "Error";
    if (position >= 0) {
        line += " (" + std::to_string(position) + ")";
    }
    line += ": ";
    line += message;
    line += '\n';
    messages += line;
    if (messages.size() > 2 * kLongestMessages) {
        messages.erase(0, messages.size() - kLongestMessages);
    }
}

void AppendText(void* stream, const char* text, int length) {
    if (length > 0) {
        static_cast<std::string*>(stream)->append(text, static_cast<std::size_t>(length));
    }
}

// How much of a page its pictures cover, in square points: what a page
// without text is looked at with (a scan is a picture as large as the page,
// or strips of one).
class TPictureArea : public OutputDev {
public:
    bool upsideDown() override { return true; }
    bool useDrawChar() override { return false; }
    bool interpretType3Chars() override { return false; }
    void drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height,
                       bool invert, bool interpolate, bool inlineImg) override {
        Add(state);
        OutputDev::drawImageMask(state, ref, str, width, height, invert, interpolate, inlineImg);
    }
    // Masked pictures come here too.
    void drawImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                   GfxImageColorMap* colorMap, bool interpolate, const int* maskColors,
                   bool inlineImg) override {
        Add(state);
        OutputDev::drawImage(state, ref, str, width, height, colorMap, interpolate, maskColors,
                             inlineImg);
    }
    double Area = 0;

private:
    void Add(GfxState* state) {
        const double* m = state->getCTM();
        Area += std::fabs(m[0] * m[3] - m[1] * m[2]);
    }
};

// poppler's check, while it draws, of whether to stop: once true, it stays.
struct TDrawingStop {
    const std::function<bool()>* Wanted;
    bool Stopped = false;

    static bool Check(void* data) {
        auto* c = static_cast<TDrawingStop*>(data);
        c->Stopped = c->Stopped || (*c->Wanted && (*c->Wanted)());
        return c->Stopped;
    }
};

// A page whose pictures cover less than this share of it is no scan (a logo,
// a stamp on an empty page).
constexpr double kScanShare = 0.1;
// The most pixels a page is drawn with for its recognition: a larger page is
// drawn at a lower resolution.
constexpr double kMostPagePixels = 100e6;


}  // namespace

namespace {

// Draws the page in grey at the recognition's resolution (lower for a page
// too large for it) and recognises its words, ended by a form feed, into text.
TPageRecognition::TEnd RecognisePage(PDFDoc& document, int number, TPageRecognition& recognition,
                                     const std::function<bool()>& stop, std::string& text) {
    const double points = document.getPageCropWidth(number) * document.getPageCropHeight(number);
    double resolution = recognition.Settings().Resolution;
    if (points > 0 && points / (72.0 * 72.0) * resolution * resolution > kMostPagePixels) {
        resolution = 72.0 * std::sqrt(kMostPagePixels / points);
    }
    SplashColor paper;
    paper[0] = 0xFF;
    SplashOutputDev drawing(splashModeMono8, 4, false, paper);
    drawing.startDoc(&document);
    TDrawingStop check{&stop};
    document.displayPage(&drawing, number, resolution, resolution, 0, true, false, false,
                         TDrawingStop::Check, &check);
    if (check.Stopped) {
        return TPageRecognition::TEnd::Stopped;
    }
    SplashBitmap* bitmap = drawing.getBitmap();
    if (bitmap == nullptr || bitmap->getDataPtr() == nullptr) {
        text = "\f";
        return TPageRecognition::TEnd::Read;
    }
    const TPageRecognition::TEnd end = recognition.Recognise(
        bitmap->getDataPtr(), bitmap->getWidth(), bitmap->getHeight(), bitmap->getRowSize(),
        static_cast<int>(resolution), stop, text);
    text += '\f';
    return end;
}

}  // namespace

TPdfTextExtraction::TPdfTextExtraction() {
    globalParams = std::make_unique<GlobalParams>();
    setErrorCallback(KeepMessage);
}

TPdfTextExtraction::~TPdfTextExtraction() {
    setErrorCallback(nullptr);
    globalParams.reset();
}

std::string_view TPdfTextExtraction::Messages() const {
    const std::string_view all = messages;
    return all.substr(all.size() > kLongestMessages ? all.size() - kLongestMessages : 0);
}

bool BlankText(std::string_view text) {
    return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

TExtractEnd TPdfTextExtraction::Extract(int fd, const TPageSink& page,
                                        const std::function<bool()>& stopWanted,
                                        const TExtractOptions& options) {
    messages.clear();
    try {
        std::unique_ptr<GooFile> file = GooFile::open(fd);
        if (!file) {
            ::close(fd);
            KeepMessage(errIO, -1, "Couldn't open file");
            return TExtractEnd::DocumentError;
        }
        // The document owns its stream; the file outlives both.
        auto document = std::make_unique<PDFDoc>(
            new FileStream(file.get(), 0, false, file->size(), Object(objNull)));
        if (!document->isOk()) {
            return TExtractEnd::DocumentError;
        }
        std::string text;
        TextOutputDev device(AppendText, &text, true, 0, false, false);
        if (!device.isOk()) {
            return TExtractEnd::DocumentError;
        }
        const int pages = document->getNumPages();
        if (pages < 1) {
            // No page to read (a page count that cannot be true): a document
            // that cannot be read, in pdftotext's words, not an empty one.
            error(errCommandLine, -1,
                  "Wrong page range given: the first page ({0:d}) can not be after the last page "
                  "({1:d}).",
                  1, pages);
            return TExtractEnd::DocumentError;
        }
        TDrawingStop check{&stopWanted};
        const auto abort = stopWanted ? &TDrawingStop::Check : nullptr;
        const auto stop = [&check] { return TDrawingStop::Check(&check); };
        for (int number = std::max(options.FirstPage, 1); number <= pages; ++number) {
            text.clear();
            document->displayPage(&device, number, 72, 72, 0, true, false, false, abort, &check);
            unsigned char marks = 0;
            if (!check.Stopped && BlankText(text)) {
                TPictureArea pictures;
                document->displayPage(&pictures, number, 72, 72, 0, true, false, false, abort,
                                      &check);
                const double pageArea =
                    document->getPageCropWidth(number) * document->getPageCropHeight(number);
                if (pictures.Area >= kScanShare * pageArea && pageArea > 0) {
                    marks = kPageWithoutText;
                }
            }
            if (!check.Stopped && marks != 0 && options.Recognition != nullptr) {
                if (options.Recognising) {
                    options.Recognising();
                }
                const std::size_t saidBefore = messagesSaid;
                switch (RecognisePage(*document, number, *options.Recognition,
                                      stopWanted ? std::function<bool()>(stop) : nullptr,
                                      text)) {
                    case TPageRecognition::TEnd::Read:
                        // No words in a picture poppler could not draw: a
                        // page unread, not an empty one.
                        if (!(BlankText(text) && messagesSaid != saidBefore)) {
                            marks = kPageRecognised;
                        }
                        break;
                    case TPageRecognition::TEnd::Stopped:
                        check.Stopped = true;
                        break;
                    case TPageRecognition::TEnd::Failed:
                        break;  // a page unread
                    case TPageRecognition::TEnd::TimedOut:
                        return TExtractEnd::RecognitionTimedOut;
                }
            }
            // The last page sent, the document is whole, whether or not the
            // rest was still wanted.
            if (check.Stopped || (!page(text, marks) && number < pages)) {
                // What was sent lacks characters when a data file was missing
                // for them: not a beginning to keep.
                return SaysPopplerDataMissing(messages) ? TExtractEnd::DataMissing
                                                        : TExtractEnd::Stopped;
            }
        }
    } catch (const std::bad_alloc&) {
        return TExtractEnd::OutOfMemory;
    }
    return SaysPopplerDataMissing(messages) ? TExtractEnd::DataMissing : TExtractEnd::Converted;
}

}  // namespace quelvano

/*
 * Recognises the words of page pictures with Tesseract. Start must come first: it stores the
 * settings and reads every language file into a map shared by the whole process. The first
 * Recognise call then has Ready build the engine, which takes its data from that map through
 * ReadFromMemory. Both Recognise forms only set the image and leave the rest to Run, which handles
 * stopping, the time limit and the text.
 */
#include "PageRecognition.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quelvano {

namespace {

// The language data files read before the confinement, by file name: what
// Tesseract asks its file reader for.
std::map<std::string, std::vector<char>>& DataRead() {
    static std::map<std::string, std::vector<char>> files;
    return files;
}

// "/data/ita.traineddata" gives "ita.traineddata"; a name without a slash comes back as it is.
std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Tesseract asks with a path, while the map is keyed by bare file name. It receives a copy, so the
// map can serve another engine later.
bool ReadFromMemory(const char* path, std::vector<char>* data) {
    const auto it = DataRead().find(FileNameOf(path));
    if (it == DataRead().end()) {
        return false;
    }
    *data = it->second;
    return true;
}

}  // namespace

// Defined here, like the destructor, because the header only declares TessBaseAPI and unique_ptr
// needs the whole type to destroy it.
TPageRecognition::TPageRecognition() = default;

TPageRecognition::~TPageRecognition() {
    if (api_) {
        api_->End();
    }
}

bool TPageRecognition::Start(const TRecognitionSettings& settings, std::string& why) {
    settings_ = settings;
    std::size_t at = 0;
    // For "ita+eng" the turns take 0 to 3 and 4 to 7, then at is 8 and the loop ends. With <= an
    // empty list still gets one turn, looking for ".traineddata".
    while (at <= settings.Languages.size()) {
        const std::size_t end = std::min(settings.Languages.find('+', at), settings.Languages.size());
        const std::string name = settings.Languages.substr(at, end - at) + ".traineddata";
        at = end + 1;
        std::ifstream in(settings.DataFolder + "/" + name, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        if (!in.good() && !in.eof()) {
            bytes.clear();
        }
        // A file that did not open and an empty one end alike.
        if (bytes.empty()) {
            why = "no language data " + name + " in " + settings.DataFolder;
            return false;
        }
        DataRead()[name] = std::move(bytes);
    }
    return true;
}

bool TPageRecognition::Ready() {
    // A failed start is remembered, so later pages fail at once instead of loading the data again.
    if (api_ || failed_) {
        return api_ != nullptr;
    }
    api_ = std::make_unique<tesseract::TessBaseAPI>();
    if (api_->Init(settings_.DataFolder.c_str(), 0, settings_.Languages.c_str(),
                   tesseract::OEM_LSTM_ONLY, nullptr, 0, nullptr, nullptr, false,
                   ReadFromMemory) != 0) {
        api_.reset();
        failed_ = true;
        return false;
    }
    // Its notes on each page (the resolution it guessed, the diacritics it
    // took apart) are of no use to anyone reading the program's messages.
    api_->SetVariable("debug_file", "/dev/null");
    return true;
}

TPageRecognition::TEnd TPageRecognition::Recognise(const unsigned char* grey, int width,
                                                   int height, int stride, int resolution,
                                                   const std::function<bool()>& stop,
                                                   std::string& text) {
    text.clear();
    if (!Ready()) {
        return TEnd::Failed;
    }
    // One byte a pixel; stride may be larger than width when rows are padded.
    api_->SetImage(grey, width, height, 1, stride);
    return Run(resolution, stop, text);
}

TPageRecognition::TEnd TPageRecognition::Recognise(Pix* picture, int resolution,
                                                   const std::function<bool()>& stop,
                                                   std::string& text) {
    text.clear();
    if (!Ready()) {
        return TEnd::Failed;
    }
    api_->SetImage(picture);
    return Run(resolution, stop, text);
}

TPageRecognition::TEnd TPageRecognition::Run(int resolution, const std::function<bool()>& stop,
                                             std::string& text) {
    text.clear();
    // Must follow SetImage, which both callers have done. Without a value Tesseract estimates the
    // resolution itself.
    if (resolution > 0) {
        api_->SetSourceResolution(resolution);
    }
    // Once Stopped is true, stop is not asked again; an empty stop function means the page is
    // never cancelled.
    struct TCheck {
        const std::function<bool()>* Stop;
        bool Stopped = false;
    } check{&stop};
    tesseract::ETEXT_DESC monitor;
    // cancel is a plain function pointer, so the lambda captures nothing and reaches check through
    // cancel_this.
    monitor.cancel = [](void* data, int) {
        auto* c = static_cast<TCheck*>(data);
        c->Stopped = c->Stopped || (*c->Stop && (*c->Stop)());
        return c->Stopped;
    };
    monitor.cancel_this = &check;
    // The limit is per page and counts from here: 30 seconds become 30000 ms, and 0 sets no
    // deadline.
    monitor.set_deadline_msecs(settings_.PageSeconds > 0 ? settings_.PageSeconds * 1000 : 0);
    const int recognised = api_->Recognize(&monitor);
    TEnd end = TEnd::Read;
    // A wanted stop comes before a passed deadline when both happened.
    if (check.Stopped) {
        end = TEnd::Stopped;
    } else if (monitor.deadline_exceeded()) {
        end = TEnd::TimedOut;
    } else if (recognised == 0) {
        // GetUTF8Text hands over an array made with new[], which the caller must delete.
        const std::unique_ptr<char[]> words(api_->GetUTF8Text());
        if (words) {
            text = words.get();
        }
    }
    // Drops the image and the results but keeps the loaded languages for the next page; it has to
    // come after the text is taken.
    api_->Clear();
    return end;
}

}  // namespace quelvano

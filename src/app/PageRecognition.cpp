#include "PageRecognition.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

#include <memory>

namespace quelvano {

TPageRecognition::TPageRecognition() = default;

TPageRecognition::~TPageRecognition() {
    if (api_) {
        api_->End();
    }
}

bool TPageRecognition::Start(const TRecognitionSettings& settings, std::string& why) {
    settings_ = settings;
    api_ = std::make_unique<tesseract::TessBaseAPI>();
    if (api_->Init(settings.DataFolder.c_str(), settings.Languages.c_str(),
                   tesseract::OEM_LSTM_ONLY) != 0) {
        why = "no language data for \"" + settings.Languages + "\" in " + settings.DataFolder;
        api_.reset();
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
    api_->SetImage(grey, width, height, 1, stride);
    return Run(resolution, stop, text);
}

TPageRecognition::TEnd TPageRecognition::Recognise(Pix* picture, int resolution,
                                                   const std::function<bool()>& stop,
                                                   std::string& text) {
    api_->SetImage(picture);
    return Run(resolution, stop, text);
}

TPageRecognition::TEnd TPageRecognition::Run(int resolution, const std::function<bool()>& stop,
                                             std::string& text) {
    text.clear();
    if (resolution > 0) {
        api_->SetSourceResolution(resolution);
    }
    struct TCheck {
        const std::function<bool()>* Stop;
        bool Stopped = false;
    } check{&stop};
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = [](void* data, int) {
        auto* c = static_cast<TCheck*>(data);
        c->Stopped = c->Stopped || (*c->Stop && (*c->Stop)());
        return c->Stopped;
    };
    monitor.cancel_this = &check;
    monitor.set_deadline_msecs(settings_.PageSeconds > 0 ? settings_.PageSeconds * 1000 : 0);
    const int recognised = api_->Recognize(&monitor);
    TEnd end = TEnd::Read;
    if (check.Stopped) {
        end = TEnd::Stopped;
    } else if (monitor.deadline_exceeded()) {
        end = TEnd::TimedOut;
    } else if (recognised == 0) {
        const std::unique_ptr<char[]> words(api_->GetUTF8Text());
        if (words) {
            text = words.get();
        }
    }
    api_->Clear();
    return end;
}

}  // namespace quelvano

#include "PdfTextExtraction.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <new>

#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Stream.h>
#include <TextOutputDev.h>
#include <goo/gfile.h>

namespace quelvano {

namespace {

std::string messages;

void KeepMessage(ErrorCategory category, Goffset position, const char* message) {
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

TExtractEnd TPdfTextExtraction::Extract(int fd, const std::function<bool(std::string_view)>& page,
                                        const std::function<bool()>& stopWanted, int firstPage) {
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
        struct TStopCheck {
            const std::function<bool()>* Wanted;
            bool Stopped = false;
        } check{&stopWanted};
        const auto abortCheck = [](void* data) {
            auto* c = static_cast<TStopCheck*>(data);
            c->Stopped = c->Stopped || (*c->Wanted)();
            return c->Stopped;
        };
        for (int number = std::max(firstPage, 1); number <= pages; ++number) {
            text.clear();
            document->displayPage(&device, number, 72, 72, 0, true, false, false,
                                  stopWanted ? +abortCheck : nullptr, &check);
            if (check.Stopped || !page(text)) {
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

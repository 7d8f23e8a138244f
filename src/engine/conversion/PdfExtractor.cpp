#include "PdfExtractor.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <mutex>
#include <random>
#include <system_error>
#include <vector>

#include "InstallationSettings.h"
#include "PathNames.h"
#include "PdfExtractorProtocol.h"
#include "ProgramRunner.h"
#include "ReadableFile.h"
#include "ScanReading.h"
#include "StartupValues.h"

namespace quelvano {

namespace {

using Clock = std::chrono::steady_clock;

// The longest an extractor may take to be ready (its libraries, its confinement).
constexpr std::chrono::seconds kLongestStart(20);
// After an extractor could not be started, documents go to the converter for
// this long before a start is tried again.
constexpr std::chrono::seconds kStartRetry(30);
// Extractors kept waiting at most; the rest are ended.
constexpr std::size_t kMostWaiting = 16;
// Past a page's deadline of recognition, the extractor ends it itself; this
// long after, it is ended.
constexpr std::chrono::seconds kRecognitionGrace(5);

}  // namespace

// One resident extractor process and the talk with it.
class TPdfExtractor {
public:
    TPdfExtractor(std::string program, std::vector<std::string> arguments)
        : program_(std::move(program)), arguments_(std::move(arguments)) {
        command_ = program_;
        for (const std::string& argument : arguments_) {
            command_ += '\0' + argument;
        }
    }
    ~TPdfExtractor() { Kill(); }
    TPdfExtractor(const TPdfExtractor&) = delete;
    TPdfExtractor& operator=(const TPdfExtractor&) = delete;

    // Whether it is ready for documents (no reason is kept: without an
    // extractor the converter reads). Throws TFileOpenError when no
    // descriptor is left.
    bool Start(Clock::time_point until, const std::atomic<bool>* stop) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
            throw TFileOpenError(program_);
        }
        requests_ = pair[0];
        int error = 0;
        try {
            error = child_.Start(program_, arguments_, pair[1], PdfMemoryLimit());
        } catch (const std::system_error&) {
            ::close(pair[1]);
            throw TFileOpenError(program_);
        }
        ::close(pair[1]);
        if (error != 0) {
            return false;
        }
        started_ = true;
        char kind = 0;
        std::uint64_t document = 0;
        std::string_view payload;
        return NextFrame(kind, document, payload, until, stop) == TReadEnd::Frame &&
               kind == kFrameReady && document == 0;
    }

    // Hands over the document (a request with a descriptor) or asks to drop
    // the rest of it (fd -1); false when the extractor is gone.
    bool Send(char kind, std::uint64_t document, int fd, std::uint32_t firstPage = 1,
              unsigned char reading = 0) {
        return SendRequest(requests_, kind, document, fd, firstPage, reading);
    }

    enum class TReadEnd { Frame, Closed, Broken, TimedOut, Interrupted };

    // Waits for the next frame until the deadline or the interrupt.
    TReadEnd NextFrame(char& kind, std::uint64_t& document, std::string_view& payload,
                       Clock::time_point until, const std::atomic<bool>* stop) {
        while (true) {
            switch (frames_.Next(kind, document, payload)) {
                case TFrameReader::TNext::Frame:
                    return TReadEnd::Frame;
                case TFrameReader::TNext::Broken:
                    return TReadEnd::Broken;
                case TFrameReader::TNext::NeedMore:
                    break;
            }
            if (stop != nullptr && stop->load()) {
                return TReadEnd::Interrupted;
            }
            if (Clock::now() >= until) {
                return TReadEnd::TimedOut;
            }
            char chunk[kLongestTextFrame];
            const ssize_t n = ::read(child_.Output(), chunk, sizeof chunk);
            if (n > 0) {
                frames_.Feed(std::string_view(chunk, static_cast<std::size_t>(n)));
                continue;
            }
            if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                return TReadEnd::Closed;
            }
            pollfd fds[] = {{child_.Output(), POLLIN, 0}, {child_.Errors(), POLLIN, 0}};
            if (PollUntil(until, fds, 2) > 0 && fds[1].revents != 0) {
                KeepChildMessages(child_, messages_);
            }
        }
    }

    // Whether it still runs, waiting for a document.
    bool Alive() {
        KeepChildMessages(child_, messages_);
        return started_ && !child_.TryReap();
    }

    // Ends it at once and says what it said last.
    void Kill() {
        CloseRequests();
        if (started_ && !child_.Reaped()) {
            EndChild(child_, messages_, true);
        }
    }

    // Its program, and with its arguments, which the pool keeps it by.
    const std::string& Program() const { return program_; }
    const std::string& Command() const { return command_; }
    TConverterMessages& Messages() { return messages_; }

private:
    void CloseRequests() {
        if (requests_ >= 0) {
            ::close(requests_);
            requests_ = -1;
        }
    }

    std::string program_;
    std::vector<std::string> arguments_;
    std::string command_;
    TPipedChild child_;
    bool started_ = false;
    int requests_ = -1;
    TFrameReader frames_;
    TConverterMessages messages_;
};

namespace {

struct TWaitingExtractors {
    std::mutex Lock;
    std::vector<std::unique_ptr<TPdfExtractor>> Extractors;
    Clock::time_point LastStartFailure{};
    bool StartFailed = false;
};

// Never destroyed: at the end of the program the extractors see the end of
// their sockets and end by themselves.
TWaitingExtractors& Waiting() {
    static auto* waiting = new TWaitingExtractors;
    return *waiting;
}

// Takes a waiting extractor of the command; every waiting one that has ended
// meanwhile is reaped on the way (none is left a zombie until its turn).
std::unique_ptr<TPdfExtractor> TakeWaiting(const std::string& command) {
    const std::string program = command.substr(0, command.find('\0'));
    std::vector<std::unique_ptr<TPdfExtractor>> gone;
    std::unique_ptr<TPdfExtractor> taken;
    {
        std::lock_guard<std::mutex> lock(Waiting().Lock);
        auto& extractors = Waiting().Extractors;
        std::vector<std::unique_ptr<TPdfExtractor>> kept;
        while (!extractors.empty()) {
            std::unique_ptr<TPdfExtractor> last = std::move(extractors.back());
            extractors.pop_back();
            // One of another program is one the settings no longer name;
            // one of other arguments (another reading of scans) waits on.
            if (last->Program() != program || !last->Alive()) {
                gone.push_back(std::move(last));
            } else if (last->Command() != command) {
                kept.push_back(std::move(last));
            } else if (!taken) {
                taken = std::move(last);
            } else {
                kept.push_back(std::move(last));
            }
        }
        extractors.assign(std::make_move_iterator(kept.rbegin()),
                          std::make_move_iterator(kept.rend()));
    }
    return taken;  // the gone ones are ended outside the lock
}

void GiveBack(std::unique_ptr<TPdfExtractor> extractor) {
    {
        std::lock_guard<std::mutex> lock(Waiting().Lock);
        if (Waiting().Extractors.size() < kMostWaiting) {
            Waiting().Extractors.push_back(std::move(extractor));
            return;
        }
    }
    extractor.reset();
}

}  // namespace

bool PdfExtractorWanted() {
    return InstallationSettings().Text("pdf_converter") != "pdftotext";
}

std::string PdfExtractorPath() {
    const std::string configured = InstallationSettings().Text("pdf_extractor_path");
    return configured.empty() ? ProgramFolder() + "/quelvano-pdftext" : configured;
}

std::string FindPdfExtractor() {
    std::string path = PdfExtractorPath();
    return PathExists(path) ? path : std::string();
}

void EndWaitingPdfExtractors() {
    std::vector<std::unique_ptr<TPdfExtractor>> ended;
    {
        std::lock_guard<std::mutex> lock(Waiting().Lock);
        ended.swap(Waiting().Extractors);
        Waiting().StartFailed = false;
    }
}

std::size_t WaitingPdfExtractors() {
    std::lock_guard<std::mutex> lock(Waiting().Lock);
    return Waiting().Extractors.size();
}

TPdfExtractorRun::TPdfExtractorRun(const std::atomic<bool>* stop) : stop_(stop) {}

TPdfExtractorRun::~TPdfExtractorRun() {
    Finish();
}

TPdfExtractorRun::TStart TPdfExtractorRun::Start(const std::string& pdfPath,
                                                 const std::string& extractor) {
    opened_ = OpenPdfDocument(pdfPath, result_);
    if (!opened_) {
        return TStart::DocumentFailed;
    }
    return Start(*opened_, extractor);
}

TPdfExtractorRun::TStart TPdfExtractorRun::Start(const TReadableFile& document,
                                                 const std::string& extractor,
                                                 std::uint32_t firstPage, unsigned char reading) {
    document_ = &document;
    firstPage_ = std::max<std::uint32_t>(firstPage, 1);
    reading_ = reading;
    if (extractor.empty()) {
        return TStart::NoExtractor;
    }
    program_ = extractor;
    arguments_.clear();
    if ((reading & kReadScans) != 0) {
        const TScanReading& scans = ScanReadingNow();
        arguments_ = scans.Arguments;
        pageSeconds_ = scans.Settings.PageSeconds;
    }
    deadline_ = PdfConversionDeadline();
    return HandOver(false);
}

TPdfExtractorRun::TStart TPdfExtractorRun::HandOver(bool fresh) {
    // A number no extractor can guess: the frames of this document carry it.
    static thread_local std::mt19937_64 numbers{std::random_device{}()};
    do {
        number_ = numbers();
    } while (number_ == 0);
    // A waiting extractor may have ended since (a signal): a fresh one then.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string command = program_;
        for (const std::string& argument : arguments_) {
            command += '\0' + argument;
        }
        extractor_ = fresh ? nullptr : TakeWaiting(command);
        reused_ = extractor_ != nullptr;
        if (!extractor_) {
            {
                std::lock_guard<std::mutex> lock(Waiting().Lock);
                if (Waiting().StartFailed &&
                    Clock::now() - Waiting().LastStartFailure < kStartRetry) {
                    return TStart::NoExtractor;
                }
            }
            extractor_ = std::make_unique<TPdfExtractor>(program_, arguments_);
            if (!extractor_->Start(std::min(deadline_, Clock::now() + kLongestStart), stop_)) {
                extractor_.reset();
                if (Stopped()) {
                    brokenOff_ = TConversionEnd::ceInterrupted;
                    return TStart::DocumentFailed;
                }
                std::lock_guard<std::mutex> lock(Waiting().Lock);
                Waiting().StartFailed = true;
                Waiting().LastStartFailure = Clock::now();
                return TStart::NoExtractor;
            }
        }
        if (extractor_->Send(kRequestDocument, number_, document_->Fd(), firstPage_, reading_)) {
            return TStart::Started;
        }
        extractor_.reset();
    }
    return TStart::NoExtractor;
}

bool TPdfExtractorRun::NextFrame(char& kind, std::string_view& payload) {
    std::uint64_t document = 0;
    switch (extractor_->NextFrame(kind, document, payload, deadline_, stop_)) {
        case TPdfExtractor::TReadEnd::Frame:
            if (document != number_) {
                foreign_ = true;  // not an extractor of ours any more
                break;
            }
            if (kind == kFrameText || kind == kFramePageEnd || kind == kFrameEnd ||
                kind == kFrameRecognising) {
                framed_ = true;
                return true;
            }
            break;  // a second "ready": not an extractor of ours
        case TPdfExtractor::TReadEnd::TimedOut:
            brokenOff_ = TConversionEnd::ceTimedOut;
            return false;
        case TPdfExtractor::TReadEnd::Interrupted:
            brokenOff_ = TConversionEnd::ceInterrupted;
            return false;
        case TPdfExtractor::TReadEnd::Closed:
            closed_ = true;
            break;
        case TPdfExtractor::TReadEnd::Broken:
            break;
    }
    brokenOff_ = TConversionEnd::ceFailed;
    return false;
}

bool TPdfExtractorRun::ReadAgainByAFreshOne() {
    // Once, and only when nothing of this document came: after a frame of
    // another document (what came before belonged to another document's
    // extractor), or when an extractor that had waited ended before a word
    // of it (gone for no fault of this document).
    if (!(foreign_ || (reused_ && closed_)) || framed_ || readAgain_) {
        return false;
    }
    readAgain_ = true;
    extractor_->Kill();
    extractor_.reset();
    foreign_ = false;
    closed_ = false;
    brokenOff_ = TConversionEnd::ceConverted;
    if (HandOver(true) == TStart::Started) {
        return true;
    }
    if (brokenOff_ == TConversionEnd::ceConverted) {
        brokenOff_ = TConversionEnd::ceFailed;
    }
    return false;
}

void TPdfExtractorRun::TakeEnd(std::string_view payload) {
    ended_ = true;
    TConverterMessages said;
    said.Append(payload.substr(1));
    switch (static_cast<TExtractEnd>(payload[0])) {
        case TExtractEnd::Converted:
            result_ = {TConversionEnd::ceConverted, ""};
            return;
        case TExtractEnd::Stopped:
            result_ = {TConversionEnd::ceStopped, ""};
            return;
        case TExtractEnd::DocumentError: {
            // As the converter's own word on the document: kept when it says why.
            const std::string why = said.LastLine();
            result_ = {why.empty() ? TConversionEnd::ceFailed : TConversionEnd::ceDocumentError,
                       why};
            return;
        }
        case TExtractEnd::OutOfMemory:
            result_ = {TConversionEnd::ceOutOfMemory, "memoria insufficiente"};
            return;
        case TExtractEnd::DataMissing:
            result_ = {TConversionEnd::ceFailed, kPopplerDataMissing};
            return;
        case TExtractEnd::RecognitionTimedOut:
            result_ = {TConversionEnd::ceTimedOut, kRecognitionTooLong};
            return;
    }
    ended_ = false;
    brokenOff_ = TConversionEnd::ceFailed;
}

bool TPdfExtractorRun::TakeFrame() {
    char kind = 0;
    std::string_view payload;
    if (!extractor_ || brokenOff_ != TConversionEnd::ceConverted) {
        errno = brokenOff_ == TConversionEnd::ceTimedOut ? ETIMEDOUT : ECANCELED;
        return false;
    }
    if (!NextFrame(kind, payload)) {
        if (ReadAgainByAFreshOne()) {
            return true;
        }
        errno = brokenOff_ == TConversionEnd::ceTimedOut ? ETIMEDOUT : ECANCELED;
        return false;
    }
    if (kind == kFrameEnd) {
        TakeEnd(payload);
    } else if (kind == kFramePageEnd) {
        ++pagesEnded_;
        givenAtPageEnd_ = givenInAll_;
        const unsigned char marks = payload.empty() ? 0 : static_cast<unsigned char>(payload[0]);
        pagesWithoutText_ += (marks & kPageWithoutText) != 0 ? 1 : 0;
        pagesRecognised_ += (marks & kPageRecognised) != 0 ? 1 : 0;
    } else if (kind == kFrameRecognising) {
        // A page's recognition takes its own time, whatever the document
        // took before it: a long scan is no hang.
        if (pageSeconds_ > 0) {
            deadline_ = std::max(deadline_, Clock::now() + std::chrono::seconds(pageSeconds_) +
                                                 kRecognitionGrace);
        } else {
            deadline_ = Clock::time_point::max();
        }
    } else {
        text_ = payload;
        given_ = 0;
    }
    return true;
}

ssize_t TPdfExtractorRun::ReadUpTo(char* into, std::size_t size, bool pageEndEnds) {
    const std::uint64_t pages = pagesEnded_;
    while (true) {
        if (given_ < text_.size()) {
            const std::size_t n = std::min(size, text_.size() - given_);
            std::memcpy(into, text_.data() + given_, n);
            given_ += n;
            givenInAll_ += n;
            return static_cast<ssize_t>(n);
        }
        if (ended_ || (pageEndEnds && pagesEnded_ != pages)) {
            return 0;
        }
        if (!TakeFrame()) {
            return -1;
        }
    }
}

TPdfConversion TPdfExtractorRun::EndOfTalk() {
    extractor_->Kill();
    switch (brokenOff_) {
        case TConversionEnd::ceInterrupted:
            return {TConversionEnd::ceInterrupted, "ricerca interrotta"};
        case TConversionEnd::ceTimedOut:
            return {TConversionEnd::ceTimedOut, "conversione troppo lunga"};
        default:
            break;
    }
    if (extractor_->Messages().OutOfMemory()) {
        return {TConversionEnd::ceOutOfMemory, "memoria insufficiente"};
    }
    return {TConversionEnd::ceFailed, kExtractorBrokeOff};
}

TPdfConversion TPdfExtractorRun::Finish() {
    if (finished_) {
        return result_;
    }
    finished_ = true;
    if (!extractor_) {
        if (brokenOff_ == TConversionEnd::ceInterrupted) {
            result_ = {TConversionEnd::ceInterrupted, "ricerca interrotta"};
        }
        return result_;
    }
    if (!ended_ && brokenOff_ == TConversionEnd::ceConverted) {
        // The rest is not wanted: the extractor drops it after the page it is
        // on, and what it sent meanwhile is read and let go.
        if (!extractor_->Send(kRequestStop, number_, -1)) {
            brokenOff_ = TConversionEnd::ceFailed;
        }
        char kind = 0;
        std::string_view payload;
        bool dropped = false;
        while (brokenOff_ == TConversionEnd::ceConverted && !ended_ && NextFrame(kind, payload)) {
            if (kind == kFrameEnd) {
                TakeEnd(payload);
            } else {
                dropped = dropped || kind == kFrameText || kind == kFramePageEnd;
            }
        }
        nothingDropped_ = ended_ && !dropped && given_ == text_.size() &&
                          result_.End == TConversionEnd::ceConverted;
    }
    if (brokenOff_ != TConversionEnd::ceConverted) {
        result_ = EndOfTalk();
    } else if (result_.End != TConversionEnd::ceOutOfMemory) {
        GiveBack(std::move(extractor_));  // ready for the next document
    }
    extractor_.reset();
    document_ = nullptr;
    opened_.reset();
    return result_;
}

}  // namespace quelvano

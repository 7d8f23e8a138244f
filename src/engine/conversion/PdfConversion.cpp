/*
 * Runs an outside converter as a child process and hands its text on through a pipe while keeping
 * the tail of its error output. A run goes Start, Read until 0 or -1, then Finish, which reaps the
 * child and turns the exit code, the last message and the reason Read gave up into one result. The
 * waits here poll in short slices, so that the stop flag and the deadline are looked at again
 * between them. The error pipe is drained during those waits too, since a child blocked on a full
 * one would neither write text nor end.
 */
#include "PdfConversion.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "AsciiText.h"
#include "InstallationSettings.h"
#include "PathNames.h"
#include "PdfExtractor.h"
#include "PdfExtractorProtocol.h"
#include "ProgramRunner.h"
#include "ReadableFile.h"
#include "StartupValues.h"

namespace quelvano {

namespace {

using Clock = std::chrono::steady_clock;

// Only the end of what the converter says is kept: a hostile document can make
// it print without end.
constexpr std::size_t kKeptMessages = 4096;
// How long a converter told to end may take before it is killed.
constexpr std::chrono::milliseconds kGrace(1000);
// How often a wait looks at the run's interrupt.
constexpr std::chrono::milliseconds kStopCheck(100);

}  // namespace

// A return of 0 does not mean that until has come: with 250 ms left it sleeps 100 at most, so
// callers loop and look at the clock themselves.
int PollUntil(Clock::time_point until, pollfd* fds, nfds_t count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    // The cast drops fractions: 0.4 ms left would become a wait of 0 and the caller would spin, so
    // one millisecond is added. A moment already past is clamped to 0, as a negative timeout would
    // make poll() wait without end.
    const auto wait =
        std::clamp(left + std::chrono::milliseconds(1), std::chrono::milliseconds(0), kStopCheck);
    return ::poll(fds, count, static_cast<int>(wait.count()));
}

// Sets only failure.Reason: End stays as the caller had it, which for a fresh TPdfConversion is
// ceFailed.
std::unique_ptr<TReadableFile> OpenPdfDocument(const std::string& path, TPdfConversion& failure) {
    auto document = std::make_unique<TReadableFile>(path);
    if (document->Fd() < 0) {
        failure.Reason = "impossibile aprire il documento: " + document->Problem();
        return nullptr;
    }
    if (!document->Regular()) {
        failure.Reason = document->Problem();
        return nullptr;
    }
    return document;
}

Clock::time_point PdfConversionDeadline() {
    const std::int64_t seconds = InstallationSettings().Number("pdf_timeout");
    // Zero or less means no deadline: the clock never reaches max, so the same comparisons serve
    // both cases.
    return seconds > 0 ? Clock::now() + std::chrono::seconds(seconds) : Clock::time_point::max();
}

std::uint64_t PdfMemoryLimit() {
    // A negative setting becomes 0 (no limit); cast as it is, -1 would be an enormous limit.
    return static_cast<std::uint64_t>(
        std::max<std::int64_t>(InstallationSettings().Number("pdf_memory_limit"), 0));
}

void KeepChildMessages(TPipedChild& child, TConverterMessages& messages) {
    char chunk[4096];
    while (child.Errors() >= 0) {
        const ssize_t n = ::read(child.Errors(), chunk, sizeof chunk);
        if (n > 0) {
            messages.Append(std::string_view(chunk, static_cast<std::size_t>(n)));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            // End of file or a real error. Closing makes Errors() negative, which ends this loop
            // and makes poll() skip the entry from then on; EINTR falls through both branches and
            // reads again.
            child.CloseErrors();
        } else if (errno == EAGAIN) {
            return;
        }
    }
}

namespace {

// False when until came first, or the interrupt when there is one.
bool WaitForEnd(TPipedChild& child, TConverterMessages& messages, Clock::time_point until,
                const std::atomic<bool>* stop) {
    // The end is looked for before the clock, so a child that has ended by itself counts as ended
    // even when the deadline has passed meanwhile. True may leave unread messages in the pipe:
    // callers drain it afterwards.
    while (!child.TryReap()) {
        if (Clock::now() >= until || (stop != nullptr && stop->load())) {
            return false;
        }
        // Without a pidfd the end is looked for every few milliseconds.
        pollfd fds[] = {{child.Errors(), POLLIN, 0}, {child.Ended(), POLLIN, 0}};
        if (child.Ended() < 0) {
            ::poll(fds, 1, 5);
        } else {
            PollUntil(until, fds, 2);
        }
        if (fds[0].revents != 0) {
            KeepChildMessages(child, messages);
        }
    }
    return true;
}

}  // namespace

void EndChild(TPipedChild& child, TConverterMessages& messages, bool kill) {
    child.Signal(kill ? SIGKILL : SIGTERM);
    // No stop flag is passed: an interrupt already raised would end this wait at once and cut the
    // grace short. The second wait has no limit, as the child must be reaped.
    if (!WaitForEnd(child, messages, Clock::now() + kGrace, nullptr)) {
        child.Signal(SIGKILL);
        WaitForEnd(child, messages, Clock::time_point::max(), nullptr);
    }
    KeepChildMessages(child, messages);
}

void TConverterMessages::Append(std::string_view piece) {
    // Looked for in the piece with the end of what came before, as a sign may
    // straddle two reads.
    const std::size_t before = std::min<std::size_t>(tail_.size(), 64);
    // With 100 bytes kept and a piece of 10, the search starts at 110 - 10 - 64 = 36: the last 64
    // old bytes and the new ones. The flag stays set once found, even after the trimming below
    // drops the words.
    tail_.append(piece);
    popplerDataMissing_ = popplerDataMissing_ ||
                          SaysPopplerDataMissing(std::string_view(tail_).substr(
                              tail_.size() - piece.size() - before));
    // Trimmed only past twice the kept size, down to the last 4096 bytes, so that small pieces do
    // not each move the whole tail.
    if (tail_.size() > 2 * kKeptMessages) {
        tail_.erase(0, tail_.size() - kKeptMessages);
    }
}

std::string TConverterMessages::LastLine() const {
    std::string_view last;
    for (const std::string_view line : SplitText(tail_, '\n')) {
        const std::string_view trimmed = TrimBlanksAndControls(line);
        if (!trimmed.empty()) {
            last = trimmed;
        }
    }
    constexpr std::size_t kLongest = 200;
    std::size_t cut = std::min(last.size(), kLongest);
    // Steps back to the start of a UTF-8 character: when a two-byte one fills bytes 199 and 200,
    // the cut goes from 200 to 199 and drops it whole.
    while (cut < last.size() && cut > 0 && (static_cast<unsigned char>(last[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return RecodeUtf8(last.substr(0, cut));
}

bool TConverterMessages::OutOfMemory() const {
    // Compared in upper case, on a copy, as libraries and converters write these words differently
    // ("std::bad_alloc", "Cannot allocate memory").
    std::string upper = tail_;
    UpperAsciiInPlace(upper);
    for (const char* sign :
         {"OUT OF MEMORY", "BAD_ALLOC", "CANNOT ALLOCATE MEMORY", "FAILED TO MAP SEGMENT"}) {
        if (upper.find(sign) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TFileOpenError::TFileOpenError(const std::string& path)
    : std::runtime_error("Unable to open file \"" + path + "\"") {}

std::string FindPdfToText() {
    const std::string configured = InstallationSettings().Text("pdftotext_path");
    if (!configured.empty() && PathExists(configured)) {
        return configured;
    }
    // Only the file name of a configured path that does not exist is carried over:
    // "/opt/x/pdftotext" is then looked for as "PdfToText/pdftotext" in the program's folder.
    const std::string name = configured.empty() ? "pdftotext" : std::string(FileNameOf(configured));
    const std::string bundled = ProgramFolder() + "/PdfToText/" + name;
    return PathExists(bundled) ? bundled : std::string();
}

std::string ConverterLauncherPath() {
    const std::string extractor = PdfExtractorPath();
    // The slash is kept: "/opt/q/tool" gives "/opt/q/quelvano-confine". Without any slash, npos +
    // 1 is 0 and the bare name is left.
    return extractor.substr(0, extractor.rfind('/') + 1) + "quelvano-confine";
}

TConverterCommand PdfToTextCommand(const std::string& converter) {
    // pdftotext's own word on the document: it cannot be opened (1), or
    // copying its text is not allowed (3).
    return {converter, {"-layout", "/dev/stdin", "-"}, {1, 3}, {}, nullptr, "pdftotext non trovato"};
}

TConverterRun::TConverterRun(const std::atomic<bool>* stop) : stop_(stop) {}

TConverterRun::~TConverterRun() {
    Finish();
}

// The missing converter is dealt with before the document is opened, so that its reason is not
// hidden by one about the file.
bool TConverterRun::Start(const std::string& documentPath, const TConverterCommand& command) {
    if (command.Program.empty()) {
        command_ = command;
        result_.Reason = command.Missing;
        return false;
    }
    opened_ = OpenPdfDocument(documentPath, result_);
    return opened_ && Start(*opened_, documentPath, command);
}

bool TConverterRun::Start(const TReadableFile& document, const std::string& documentPath,
                          const TConverterCommand& command) {
    command_ = command;
    if (command.Program.empty()) {
        result_.Reason = command.Missing;
        return false;
    }
    // The document reaches the converter as its standard input ("/dev/stdin"
    // opens that very file again): a name that has become a pipe since the
    // listing can neither hold the converter nor hand it another file.
    document_ = &document;
    // The time runs from here, not from the first Read, and includes what the caller spends
    // between reads.
    deadline_ = PdfConversionDeadline();
    // Confined unless the settings say otherwise: the launcher confines
    // itself and becomes the converter.
    std::string program = command.Program;
    std::vector<std::string> arguments = command.Arguments;
    if (InstallationSettings().Text("converter_confinement") != "off") {
        const std::string launcher = ConverterLauncherPath();
        if (!PathExists(launcher)) {
            result_.Reason = "impossibile confinare " + command.Program + ": " + launcher +
                             " non trovato";
            document_ = nullptr;
            opened_.reset();
            return false;
        }
        // The launcher gets the converter as its first argument: "pdftotext -layout /dev/stdin -"
        // follows "quelvano-confine".
        arguments.insert(arguments.begin(), command.Program);
        program = launcher;
    }
    auto child = std::make_unique<TPipedChild>();
    int error = 0;
    try {
        error = child->Start(program, std::move(arguments), document_->Fd(), PdfMemoryLimit());
    } catch (const std::system_error&) {
        throw TFileOpenError(documentPath);
    }
    if (error != 0) {
        result_.Reason = "impossibile avviare " + command.Program + ": " + std::strerror(error);
        return false;
    }
    // Set only once the child runs: with child_ null, Finish skips the waiting and returns the
    // reason already in result_, whose End is still ceFailed.
    child_ = std::move(child);
    return true;
}

// size must not be 0: read() would return 0, which is taken for the end of the text.
ssize_t TConverterRun::Read(char* into, std::size_t size) {
    if (textEnded_) {
        return 0;
    }
    // Giving up is final: after the first -1 every later call fails here with ECANCELED, whatever
    // errno the first one set.
    if (!child_ || brokenOff_ != TConversionEnd::ceConverted) {
        errno = ECANCELED;
        return -1;
    }
    while (true) {
        if (Stopped()) {
            brokenOff_ = TConversionEnd::ceInterrupted;
            errno = ECANCELED;
            return -1;
        }
        if (Clock::now() >= deadline_) {
            brokenOff_ = TConversionEnd::ceTimedOut;
            errno = ETIMEDOUT;
            return -1;
        }
        const ssize_t n = ::read(child_->Output(), into, size);
        if (n > 0) {
            if (command_.TabsEndLines) {
                // One byte for one byte, so the count stands and nothing is carried between reads.
                std::replace(into, into + n, '\t', '\n');
            }
            return n;
        }
        if (n == 0) {
            textEnded_ = true;
            child_->CloseOutput();
            return 0;
        }
        if (errno != EINTR && errno != EAGAIN) {
            brokenOff_ = TConversionEnd::ceFailed;
            result_.Reason = std::strerror(errno);
            return -1;
        }
        pollfd fds[] = {{child_->Output(), POLLIN, 0}, {child_->Errors(), POLLIN, 0}};
        if (PollUntil(deadline_, fds, 2) > 0 && fds[1].revents != 0) {
            KeepChildMessages(*child_, messages_);
        }
    }
}

TPdfConversion TConverterRun::Finish() {
    if (finished_) {
        return result_;
    }
    // Set first, so that the destructor's call after an explicit Finish does nothing more.
    finished_ = true;
    if (child_) {
        if (!textEnded_ || brokenOff_ != TConversionEnd::ceConverted) {
            // Its text is not wanted (any more); an interrupt does not wait.
            EndChild(*child_, messages_, Stopped());
        } else if (!WaitForEnd(*child_, messages_, deadline_, stop_)) {
            // The whole text came but the process did not end in time: it still counts as broken
            // off, as its exit code was never given.
            brokenOff_ = Stopped() ? TConversionEnd::ceInterrupted : TConversionEnd::ceTimedOut;
            EndChild(*child_, messages_, Stopped());
        }
        KeepChildMessages(*child_, messages_);  // what it said before its end
        const int status = child_->Status();
        const bool exited = WIFEXITED(status);
        const int code = exited ? WEXITSTATUS(status) : -1;
        const std::string said = messages_.LastLine();
        // Our own reasons come first: once EndChild has signalled the child, its status tells of
        // our signal and not of the document.
        if (brokenOff_ == TConversionEnd::ceInterrupted) {
            result_ = {TConversionEnd::ceInterrupted, "ricerca interrotta"};
        } else if (brokenOff_ == TConversionEnd::ceTimedOut) {
            result_ = {TConversionEnd::ceTimedOut, "conversione troppo lunga"};
        } else if (brokenOff_ == TConversionEnd::ceFailed) {
            // Reason keeps the read error that Read stored.
            result_.End = TConversionEnd::ceFailed;
        } else if (exited && std::any_of(command_.DocumentErrorWords.begin(),
                                         command_.DocumentErrorWords.end(),
                                         [&](const std::string& word) {
                                             return said.find(word) != std::string::npos;
                                         })) {
            // Looked at before exit code 0, which such a converter may also give.
            result_ = {TConversionEnd::ceDocumentError,
                       command_.Reason != nullptr ? command_.Reason(said) : said};
        } else if (textEnded_ && exited && code == 0 && messages_.PopplerDataMissing()) {
            // Must precede the plain success: the exit code is 0 although the text may lack
            // characters, and ceConverted would pass it off as whole.
            result_ = {TConversionEnd::ceFailed, kPopplerDataMissing};
        } else if (textEnded_ && exited && code == 0) {
            result_ = {TConversionEnd::ceConverted, ""};
        } else if (messages_.OutOfMemory()) {
            // Before the document's error codes: a converter short of memory may exit with one of
            // them, and the moment's failure would be blamed on the document.
            result_ = {TConversionEnd::ceOutOfMemory, "memoria insufficiente"};
        } else if (exited && !said.empty() &&
                   std::find(command_.DocumentErrors.begin(), command_.DocumentErrors.end(),
                             code) != command_.DocumentErrors.end()) {
            // The converter's own word on the document.
            result_ = {TConversionEnd::ceDocumentError,
                       command_.Reason != nullptr ? command_.Reason(said) : said};
        } else if (!exited) {
            // Ended by a signal, which is also how a converter ends when its text was left unread
            // and EndChild's SIGTERM stopped it.
            result_ = {TConversionEnd::ceFailed, "conversione interrotta"};
        } else {
            // Any other exit, including a document error code without a message: pdftotext ending
            // with 1 in silence is a failure of the moment.
            result_ = {TConversionEnd::ceFailed, said};
        }
        child_.reset();
    }
    document_ = nullptr;
    opened_.reset();
    return result_;
}

}  // namespace quelvano

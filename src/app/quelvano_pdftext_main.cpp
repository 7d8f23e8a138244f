// quelvano-pdftext: the resident PDF text extractor of the search. Started by
// the program with a socket as its standard input, it extracts the documents
// handed over there, one at a time, and writes their text in frames on its
// standard output (PdfExtractorProtocol.h). Confined before it reads a byte of
// a document: it can open no file but poppler's data files, for reading, and
// no socket, and start nothing.
//
//   quelvano-pdftext [OCR]         serve the program
//   quelvano-pdftext [OCR] FILE    write FILE's text on standard output, as
//                                  "pdftotext -layout FILE -" does
//   quelvano-pdftext [OCR] --image FILE
//                                  write the words of the picture FILE
//   quelvano-pdftext [OCR] --probe confine, then try what confinement forbids
//                                  and say what happened, one line each, and
//                                  last whether poppler's data can be read
// OCR: --ocr=LANGUAGES [--ocr-data=FOLDER] [--ocr-resolution=DPI]
//      [--ocr-page-timeout=SECONDS]: the words of pages without text but
//      pictures (scans) are recognised, in those languages ("ita+eng"), when
//      a request asks for it (always, writing a file's text). The languages'
//      data are read before the confinement.
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Confinement.h"
#include "ImageExtraction.h"
#include "PageRecognition.h"
#include "PdfExtractorProtocol.h"
#include "PdfTextExtraction.h"

namespace {

using namespace quelvano;

// Free heap kept between documents, in bytes.
constexpr std::size_t kMostKeptFree = std::size_t{64} << 20;

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool SendFrame(char kind, std::uint64_t document, std::string_view payload) {
    std::string frame;
    AppendFrame(frame, kind, document, payload);
    return WriteAll(STDOUT_FILENO, frame);
}

bool SendText(std::uint64_t document, std::string_view text) {
    while (!text.empty()) {
        const std::string_view piece = text.substr(0, kLongestTextFrame);
        if (!SendFrame(kFrameText, document, piece)) {
            return false;
        }
        text.remove_prefix(piece.size());
    }
    return true;
}

// Whether the program asked to drop the rest of the document, or is gone.
bool StopAsked(std::uint64_t document) {
    TRequest request;
    while (true) {
        switch (ReceiveRequest(STDIN_FILENO, request, MSG_DONTWAIT)) {
            case TRequestRead::None:
                return false;
            case TRequestRead::End:
                return true;
            case TRequestRead::Taken:
                if (request.Fd >= 0) {
                    ::close(request.Fd);  // nothing else may come during a document
                }
                if (request.Kind == kRequestStop && request.Document == document) {
                    return true;
                }
        }
    }
}

// Ends this process once the program that started it is gone, however it
// ended, even in the middle of a page. (A parent-death signal would come when
// the program's *thread* that started the extractor ends, and the extractor
// serves the documents of every thread.)
bool WatchTheProgram() {
    const pid_t parent = ::getppid();
    if (parent <= 1) {
        return false;
    }
    // Running before this returns: a thread still being set up by the C
    // library would be refused what that takes once confined.
    std::promise<void> running;
    try {
        std::thread([parent, &running] {
            running.set_value();
            while (::getppid() == parent) {
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
            ::_exit(1);
        }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    running.get_future().wait();
    return true;
}

// Confines this process: it may read below poppler's data folder (its
// character maps), where the kernel can hold it there, and nothing else but
// the descriptors it holds. watch: the program is watched from a thread of
// its own, started inside the confinement. False, said on standard error, when
// the confinement cannot be had.
bool Confine(bool watch) {
    std::string why;
    const bool mapsReadable = RestrictOpeningToFolders({QUELVANO_POPPLER_DATA}, why);
    // Started before the filter (which refuses new threads) and after the
    // folders' restriction, which holds for the threads started after it.
    if (watch && !WatchTheProgram()) {
        return false;
    }
    std::string error;
    if (!ConfineToOpenDescriptors(error, mapsReadable)) {
        std::fprintf(stderr, "quelvano-pdftext: no confinement: %s\n", error.c_str());
        return false;
    }
    return true;
}

// The recognition the options ask for, started (its data read); null when
// none is asked for or it cannot start (said on standard error: its pages
// are then marked as not read).
std::unique_ptr<TPageRecognition> StartRecognition(const TRecognitionSettings* settings) {
    if (settings == nullptr) {
        return nullptr;
    }
    auto recognition = std::make_unique<TPageRecognition>();
    std::string why;
    if (!recognition->Start(*settings, why)) {
        std::fprintf(stderr, "quelvano-pdftext: no recognition: %s\n", why.c_str());
        return nullptr;
    }
    return recognition;
}

int Serve(const TRecognitionSettings* settings) {
    TPdfTextExtraction extraction;
    const std::unique_ptr<TPageRecognition> recognition = StartRecognition(settings);
    if (!Confine(true)) {
        return 2;
    }
    if (!SendFrame(kFrameReady, 0, {})) {
        return 1;
    }
    TRequest request;
    while (ReceiveRequest(STDIN_FILENO, request, 0) == TRequestRead::Taken) {
        if (request.Kind != kRequestDocument || request.Fd < 0) {
            if (request.Fd >= 0) {
                ::close(request.Fd);
            }
            continue;  // a stop that came after its document's end
        }
        const std::uint64_t document = request.Document;
        bool written = true;
        // Asked during a page at most every few milliseconds: each look is a
        // system call, and the drawing asks very often.
        auto lastLook = std::chrono::steady_clock::now();
        const auto stopDuringPage = [&] {
            const auto now = std::chrono::steady_clock::now();
            if (now - lastLook < std::chrono::milliseconds(2)) {
                return false;
            }
            lastLook = now;
            return StopAsked(document);
        };
        const auto page = [&](std::string_view text, unsigned char marks) {
            const char mark = static_cast<char>(marks);
            written = SendText(document, text) &&
                      SendFrame(kFramePageEnd, document,
                                marks != 0 ? std::string_view(&mark, 1) : std::string_view());
            return written && !StopAsked(document);
        };
        TExtractOptions options;
        options.FirstPage = static_cast<int>(std::min<std::uint32_t>(request.FirstPage, INT32_MAX));
        options.Recognition = (request.Reading & kReadScans) != 0 ? recognition.get() : nullptr;
        options.Recognising = [&] {
            written = written && SendFrame(kFrameRecognising, document, {});
        };
        std::string said;
        TExtractEnd end = TExtractEnd::DocumentError;
        if ((request.Reading & kReadImage) == 0) {
            end = extraction.Extract(request.Fd, page, stopDuringPage, options);
            said = extraction.Messages();
        } else if (options.Recognition != nullptr) {
            end = ExtractImage(request.Fd, page, stopDuringPage, options, said);
        } else {
            ::close(request.Fd);
            said = "lettura delle scansioni non disponibile";
        }
        if (!written) {
            return 1;
        }
        std::string payload(1, static_cast<char>(end));
        payload += said.substr(said.size() > kLongestMessages ? said.size() - kLongestMessages : 0);
        if (!SendFrame(kFrameEnd, document, payload)) {
            return 1;
        }
        if (end == TExtractEnd::OutOfMemory) {
            return 1;  // its heap may be left in pieces: a fresh one takes the next
        }
        // What a large document left free goes back to the system; trimming
        // after every document would cost more than the documents themselves.
        if (::mallinfo2().fordblks > kMostKeptFree) {
            ::malloc_trim(0);
        }
    }
    return 0;
}

int WriteText(const char* path, bool image, const TRecognitionSettings* settings) {
    TPdfTextExtraction extraction;
    const std::unique_ptr<TPageRecognition> recognition = StartRecognition(settings);
    if (image && !recognition) {
        std::fprintf(stderr, "quelvano-pdftext: a picture needs --ocr\n");
        return 2;
    }
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "I/O Error: Couldn't open file '%s': %s.\n", path,
                     std::strerror(errno));
        return 1;
    }
    if (!Confine(false)) {
        return 2;
    }
    bool written = true;
    const auto page = [&](std::string_view text, unsigned char) {
        return written = WriteAll(STDOUT_FILENO, text);
    };
    TExtractOptions options;
    options.Recognition = recognition.get();
    std::string said;
    TExtractEnd end;
    if (image) {
        end = ExtractImage(fd, page, {}, options, said);
        said += '\n';
    } else {
        end = extraction.Extract(fd, page, {}, options);
        said = extraction.Messages();
    }
    WriteAll(STDERR_FILENO, said);
    if (!written) {
        return 2;
    }
    return end == TExtractEnd::DocumentError || end == TExtractEnd::OutOfMemory ||
                   end == TExtractEnd::RecognitionTimedOut
               ? 1
               : 0;
}

void Say(const char* what, bool refused) {
    std::printf("%s: %s\n", what, refused ? std::strerror(errno) : "allowed");
}

// Tries what the confinement must refuse.
int Probe(const TRecognitionSettings* settings) {
    const std::unique_ptr<TPageRecognition> recognition = StartRecognition(settings);
    if (!Confine(false)) {
        return 2;
    }
    bool allRefused = true;
    const auto tried = [&](const char* what, bool refused) {
        Say(what, refused);
        allRefused = allRefused && refused;
    };
    int fd = ::open("/etc/passwd", O_RDONLY);
    tried("open for reading", fd < 0);
    fd = ::open("/tmp/quelvano-pdftext-probe", O_WRONLY | O_CREAT, 0600);
    tried("open for writing", fd < 0);
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    tried("network socket", fd < 0);
    fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    tried("local socket", fd < 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    if (child > 0) {
        ::waitpid(child, nullptr, 0);
    }
    tried("new process", child < 0);
    char* const arguments[] = {const_cast<char*>("/bin/true"), nullptr};
    tried("run a program", ::execv("/bin/true", arguments) < 0);
    tried("signal owner of a descriptor", ::fcntl(STDOUT_FILENO, F_SETOWN, ::getppid()) < 0);
    tried("signal of a descriptor", ::fcntl(STDOUT_FILENO, F_SETSIG, SIGKILL) < 0);
    tried("signals from a descriptor",
          ::fcntl(STDOUT_FILENO, F_SETFL, ::fcntl(STDOUT_FILENO, F_GETFL) | O_ASYNC) < 0);
    // What it may: recognise a picture's words, confined (no file opened, no
    // thread started), and read poppler's character maps (where the kernel
    // has Landlock).
    if (recognition) {
        const std::vector<unsigned char> white(400 * 200, 0xFF);
        std::string text;
        recognition->Recognise(white.data(), 400, 200, 400, 300, {}, text);
        Say("recognise a picture", false);
    }
    fd = ::open(QUELVANO_POPPLER_DATA "/cidToUnicode/Adobe-Japan1", O_RDONLY | O_CLOEXEC);
    Say("read poppler's data", fd < 0);
    std::fflush(stdout);
    return allRefused ? 0 : 1;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: quelvano-pdftext [--ocr=LANGUAGES [--ocr-data=FOLDER] "
                 "[--ocr-resolution=DPI] [--ocr-page-timeout=SECONDS]] [FILE | --image FILE | "
                 "--probe]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    TRecognitionSettings settings;
    settings.DataFolder = QUELVANO_TESSDATA;
    int at = 1;
    while (at < argc && TakeRecognitionArgument(argv[at], settings)) {
        ++at;
    }
    const bool recognises = !settings.Languages.empty();
    // The recognition's parallel loops run on this thread alone: the
    // workers of the search run in parallel already, and the confinement
    // refuses new threads. The limit is read as the library is loaded.
    const char* limit = std::getenv("OMP_THREAD_LIMIT");
    if (recognises && (limit == nullptr || std::strcmp(limit, "1") != 0)) {
        ::setenv("OMP_THREAD_LIMIT", "1", 1);
        ::execv("/proc/self/exe", argv);
        std::fprintf(stderr, "quelvano-pdftext: cannot start again: %s\n", std::strerror(errno));
        return 2;
    }
    const TRecognitionSettings* ocr = recognises ? &settings : nullptr;
    const int rest = argc - at;
    if (rest == 0) {
        return Serve(ocr);
    }
    if (rest == 1 && std::strcmp(argv[at], "--probe") == 0) {
        return Probe(ocr);
    }
    if (rest == 1 && argv[at][0] != '-') {
        return WriteText(argv[at], false, ocr);
    }
    if (rest == 2 && std::strcmp(argv[at], "--image") == 0) {
        return WriteText(argv[at + 1], true, ocr);
    }
    return Usage();
}

// Stands in for quelvano-pdftext in the tests of the program's side of the
// talk: it speaks the same frames, and the first word of each document it is
// handed says how it behaves.
//   crash     sends some text, then aborts
//   hang      sends nothing, ever
//   garbage   sends a frame of no known kind
//   oom       says "Out of memory" and aborts, as poppler does
//   needs     ends saying that poppler could not read its character maps
//   extra     its text and its end, then the text and end of a document it
//             makes up ("testo inventato"), as a taken-over extractor could
//   lastly    its text and its end; then it ends when the next document comes,
//             before a word of it (an extractor gone for no fault of that one)
//   anything else: the document's bytes as its text, one page, then the end
// Started with an argument "fail", it ends at once with a message.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "PdfExtractorProtocol.h"

using namespace quelvano;

namespace {

std::uint64_t document = 0;  // the one being read

void Send(char kind, const std::string& payload) {
    std::string frame;
    AppendFrame(frame, kind, kind == kFrameReady ? 0 : document, payload);
    if (::write(STDOUT_FILENO, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) {
        std::exit(1);
    }
}

std::string ReadAll(int fd) {
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = ::pread(fd, chunk, sizeof chunk, static_cast<off_t>(text.size()))) > 0) {
        text.append(chunk, static_cast<std::size_t>(n));
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "fail") == 0) {
        std::fputs("cannot start: missing library\n", stderr);
        return 127;
    }
    Send(kFrameReady, "");
    bool endNext = false;
    while (true) {
        TRequest request;
        if (ReceiveRequest(STDIN_FILENO, request, 0) != TRequestRead::Taken) {
            return 0;
        }
        if (request.Kind != kRequestDocument || request.Fd < 0) {
            continue;
        }
        if (endNext) {
            return 1;
        }
        document = request.Document;
        const std::string text = ReadAll(request.Fd);
        ::close(request.Fd);
        const std::string word = text.substr(0, text.find_first_of(" \n"));
        if (word == "crash") {
            Send(kFrameText, "una parte del testo\n");
            std::abort();
        } else if (word == "hang") {
            while (true) {
                ::pause();
            }
        } else if (word == "garbage") {
            Send('?', "x");
        } else if (word == "oom") {
            std::fputs("Out of memory\n", stderr);
            std::abort();
        } else if (word == "needs") {
            Send(kFrameEnd, std::string(1, static_cast<char>(TExtractEnd::DataMissing)) +
                                "Syntax Error: Couldn't find 'X' CMap file for 'Adobe-Japan1' "
                                "collection\n");
        } else if (word == "lastly") {
            endNext = true;
            Send(kFrameText, text + "\f");
            Send(kFrameEnd, std::string(1, static_cast<char>(TExtractEnd::Converted)));
        } else if (word == "extra") {
            Send(kFrameText, text + "\f");
            Send(kFrameEnd, std::string(1, static_cast<char>(TExtractEnd::Converted)));
            // As if for the document after it, whose number it cannot know.
            ++document;
            Send(kFrameText, "testo inventato\f");
            Send(kFrameEnd, std::string(1, static_cast<char>(TExtractEnd::Converted)));
        } else {
            Send(kFrameText, text + "\f");
            Send(kFrameEnd, std::string(1, static_cast<char>(TExtractEnd::Converted)));
        }
    }
}

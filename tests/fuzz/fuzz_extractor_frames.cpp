// What comes back from a PDF text extractor (bytes that an extractor taken over
// by a hostile document can choose), fed in pieces as the pipe gives them:
// frames are only ever whole and within their kind's bounds, and what waits
// for the rest of a frame stays bounded.
#include "FuzzInput.h"
#include "PdfExtractorProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const quelvano::fuzz::TInput input(data, size);
    const std::size_t piece = static_cast<std::size_t>(input.Flags) + 1;
    quelvano::TFrameReader reader;
    for (std::size_t at = 0; at < input.Rest.size(); at += piece) {
        reader.Feed(input.Rest.substr(at, piece));
        char kind = 0;
        std::uint64_t document = 0;
        std::string_view payload;
        quelvano::TFrameReader::TNext next;
        while ((next = reader.Next(kind, document, payload)) ==
               quelvano::TFrameReader::TNext::Frame) {
            const bool bounded =
                (kind == quelvano::kFrameText && payload.size() <= quelvano::kLongestTextFrame) ||
                (kind == quelvano::kFrameEnd && !payload.empty() &&
                 payload.size() <= 1 + quelvano::kLongestMessages) ||
                ((kind == quelvano::kFrameReady || kind == quelvano::kFrameRecognising) &&
                 payload.empty()) ||
                (kind == quelvano::kFramePageEnd && payload.size() <= 1);
            if (!bounded) {
                __builtin_trap();
            }
        }
        if (next == quelvano::TFrameReader::TNext::Broken) {
            return 0;
        }
        if (reader.Pending() > 13 + quelvano::kLongestTextFrame + piece) {
            __builtin_trap();
        }
    }
    return 0;
}

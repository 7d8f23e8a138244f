// What a PDF converter prints on its standard error (words a hostile document
// can choose), taken in pieces as the pipe gives them: the kept end stays
// bounded, and the reason drawn from it is short, valid UTF-8.
#include "AsciiText.h"
#include "FuzzInput.h"
#include "PdfConversion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const quelvano::fuzz::TInput input(data, size);
    // Pieces of 1 to 256 bytes, as the first byte says; the input repeated so
    // that the tail is cut several times.
    const std::size_t piece = static_cast<std::size_t>(input.Flags) + 1;
    quelvano::TConverterMessages messages;
    for (int round = 0; round < 8; ++round) {
        for (std::size_t at = 0; at < input.Rest.size(); at += piece) {
            messages.Append(input.Rest.substr(at, piece));
            if (messages.Size() > 2 * 4096) {
                __builtin_trap();
            }
        }
    }
    const std::string reason = messages.LastLine();
    if (!quelvano::IsValidUtf8(reason) || reason.size() > 3 * 200) {
        __builtin_trap();
    }
    messages.OutOfMemory();
    return 0;
}

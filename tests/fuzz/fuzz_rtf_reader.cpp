// The RTF reader on outside bytes: any bytes give valid UTF-8 text (or are
// refused as not RTF), in bounded memory, and the text is searched like any.
#include "AsciiText.h"
#include "FuzzInput.h"
#include "RtfText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const quelvano::fuzz::TInput input(data, size);
    // Most inputs begin as a document does, so that the reader gets past its door.
    const std::string rtf = "{\\rtf1 " + std::string(input.Rest);
    std::string text;
    if (!quelvano::RtfToText(rtf, text) || !quelvano::IsValidUtf8(text)) {
        __builtin_trap();
    }
    // "\uN" gives at most four bytes for its at least three; every other
    // character at most three for one.
    if (text.size() > 3 * rtf.size()) {
        __builtin_trap();
    }
    // Read in pieces, as a file is, the text is the same.
    std::string pieces;
    quelvano::RtfToText(rtf, pieces, 1 + input.Flags % 97);
    if (pieces != text) {
        __builtin_trap();
    }
    quelvano::fuzz::SearchItsOwnStart(input, text);
    return 0;
}

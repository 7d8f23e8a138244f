// The web page reader on outside bytes: any bytes give valid UTF-8 text in
// bounded memory, whatever character set they declare, and the text is
// searched like any.
#include "AsciiText.h"
#include "FuzzInput.h"
#include "HtmlText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const quelvano::fuzz::TInput input(data, size);
    std::string text;
    std::string title;
    // A small bound on what the parser holds, so that the fuzzer reaches it.
    quelvano::HtmlToText(input.Rest, text, &title, 4096);
    if (!quelvano::IsValidUtf8(text) || !quelvano::IsValidUtf8(title)) {
        __builtin_trap();
    }
    // A byte gives at most three bytes of text (a character of a legacy set),
    // and entities are shorter than what they stand for; block ends add a
    // line end each.
    if (text.size() > 4 * input.Rest.size() + 16) {
        __builtin_trap();
    }
    quelvano::fuzz::SearchItsOwnStart(input, text);
    return 0;
}

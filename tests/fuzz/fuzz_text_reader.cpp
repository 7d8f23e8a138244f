// The plain-text reader (lines, pieces, the UTF-8 round trip, the place and
// the snippet of a match) on outside bytes, and the UTF-8 helpers it rests on.
#include "AsciiText.h"
#include "FuzzInput.h"
#include "KetivoRicerche.h"
#include "LineSearch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const quelvano::fuzz::TInput input(data, size);
    const std::string recoded = quelvano::RecodeUtf8(input.Rest);
    if (!quelvano::IsValidUtf8(recoded) || quelvano::RecodeUtf8(recoded) != recoded) {
        __builtin_trap();  // the round trip must give valid text and be stable
    }
    if (quelvano::IncompleteUtf8Tail(input.Rest) > 3) {
        __builtin_trap();
    }
    quelvano::TRicerche search;
    quelvano::fuzz::ApplyMatchOptions(input, 0, search);
    const std::size_t cut = input.Rest.size() < 8 ? input.Rest.size() / 2 : 4;
    search.PrepareSearchText(input.Rest.substr(0, cut));
    // Where it was found: a snippet of one line of UTF-8 that holds the
    // occurrence, whatever the bytes around it.
    quelvano::TTextPlace place;
    if (quelvano::SearchTextBytes(search, input.Rest, nullptr, &place) ==
        quelvano::TSearchOutcome::soFound) {
        const quelvano::TSnippet& snippet = place.Snippet;
        if (!quelvano::IsValidUtf8(snippet.Text) ||
            snippet.Start + snippet.Length > snippet.Text.size() || place.Line == 0 ||
            place.Page == 0) {
            __builtin_trap();
        }
        for (const char c : snippet.Text) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                __builtin_trap();
            }
        }
    }
    return 0;
}

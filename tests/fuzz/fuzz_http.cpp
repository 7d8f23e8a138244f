// What a web server says: a date header, and a redirection's Location.
#include "FuzzInput.h"
#include "KetivoHtml.h"

// Runs the date parser, then the Location resolver and the blank escaper, on the same bytes; their
// results are dropped, and only THttpDateError is an accepted way out.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const quelvano::fuzz::TInput input(data, size);
    try {
        const quelvano::THttpDateTime date = quelvano::ParseHttpDate(input.Rest);
        date.DayNumber();
    } catch (const quelvano::THttpDateError&) {
    }
    // From 0 to the whole size: Flags 7 over 4 bytes gives 7 % 5 = 2.
    const std::size_t cut = input.Rest.empty() ? 0 : input.Flags % (input.Rest.size() + 1);
    quelvano::RedirectionTarget(std::string(input.Rest.substr(0, cut)),
                                std::string(input.Rest.substr(cut)));
    quelvano::EscapeBlanks(std::string(input.Rest));
    return 0;
}

// File-name masks: any mask either parses or is refused with TMaskError, and
// matching any name against it ends.
#include "FileMask.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const quelvano::fuzz::TInput input(data, size);
    const std::size_t cut = input.Rest.empty() ? 0 : input.Flags % (input.Rest.size() + 1);
    try {
        const quelvano::TFileMaskList masks(input.Rest.substr(0, cut));
        masks.Matches(input.Rest.substr(cut));
    } catch (const quelvano::TMaskError&) {
    }
    return 0;
}

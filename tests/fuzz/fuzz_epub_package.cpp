// The EPUB reader's package on outside bytes: container and package documents
// of any shape give a spine of paths that stay inside the archive.
#include "AsciiText.h"
#include "EpubText.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const quelvano::fuzz::TInput input(data, size);
    // The bytes before the first NUL are the container, the rest the package.
    const std::size_t split = input.Rest.find('\0');
    const std::string_view container = input.Rest.substr(0, split);
    const std::string_view rest =
        split == std::string_view::npos ? std::string_view() : input.Rest.substr(split + 1);
    const std::string path = quelvano::EpubPackagePath(container);
    const quelvano::TEpubPackage package = quelvano::ReadEpubPackage(rest, path);
    for (const std::string& entry : package.Spine) {
        if ((!entry.empty() && entry.front() == '/') || entry == ".." ||
            entry.rfind("../", 0) == 0 || entry.find("/../") != std::string::npos ||
            entry.find("//") != std::string::npos) {
            __builtin_trap();
        }
    }
    if (package.Title.size() > 1024 || (!quelvano::IsValidUtf8(package.Title) &&
                                            quelvano::IsValidUtf8(rest))) {
        __builtin_trap();
    }
    return 0;
}

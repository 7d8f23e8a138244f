// An Excel 97-2003 workbook as the search reads its sheets' names (bytes a
// hostile document chooses): through libgsf from a file, and its workbook
// stream's records alone; the names are valid UTF-8 and their reading ends.
#include <sys/mman.h>
#include <unistd.h>

#include "AsciiText.h"
#include "FuzzInput.h"
#include "Office97.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const quelvano::fuzz::TInput input(data, size);
    const auto check = [](const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            if (!quelvano::IsValidUtf8(name)) {
                __builtin_trap();
            }
        }
    };
    check(quelvano::WorksheetNames(input.Rest));
    if (input.Bit(0)) {
        const int fd = ::memfd_create("workbook", MFD_CLOEXEC);
        if (fd >= 0) {
            if (::write(fd, input.Rest.data(), input.Rest.size()) ==
                static_cast<ssize_t>(input.Rest.size())) {
                check(quelvano::WorkbookSheetNames(fd));
            }
            ::close(fd);
        }
    }
    return 0;
}

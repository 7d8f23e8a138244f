// A document of outside bytes searched as a whole: ZIP entry extraction and
// the scan of an OpenDocument content.xml or of Office Open XML parts.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "FuzzInput.h"
#include "KetivoRicerche.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const quelvano::fuzz::TInput input(data, size);
    static const char* const kNames[] = {"d.odt", "d.docx", "d.xlsx", "d.pptx"};
    const std::string path = quelvano::fuzz::InputFile(kNames[input.Flags & 3], input.Rest);
    quelvano::TRicerche search;
    quelvano::fuzz::ApplyMatchOptions(input, 2, search);
    search.PrepareSearchText(input.Bit(7) ? "fornitura carta" : "a");
    search.RicercaPerEstensione(path);
    ::unlink(path.c_str());
    return 0;
}

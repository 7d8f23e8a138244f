// Small helpers of the fuzz harnesses: the input as text, and option bits
// taken from its first byte.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <string>
#include <string_view>

#include "KetivoRicerche.h"
#include "LineSearch.h"

namespace quelvano::fuzz {

struct TInput {
    TInput(const std::uint8_t* data, std::size_t size)
        : Flags(size > 0 ? data[0] : 0),
          Rest(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0), size > 0 ? size - 1 : 0) {}
    bool Bit(int n) const { return ((Flags >> n) & 1) != 0; }
    std::uint8_t Flags;
    std::string_view Rest;
};

// The match options from bits first..first+5 of the flags.
inline void ApplyMatchOptions(const TInput& input, int first, TRicerche& search) {
    search.WholeWordsOnly = input.Bit(first);
    search.NormaliseSpaces = input.Bit(first + 1);
    search.CaseSensitive = input.Bit(first + 2);
    search.StandardSearch = !input.Bit(first + 3);
    search.AnyWord = input.Bit(first + 3) && !input.Bit(first + 4);
    search.AllWords = input.Bit(first + 3) && input.Bit(first + 4);
    search.IgnoreAccents = input.Bit(first + 5);
}

// The input's bytes as a file of that name in a folder of the harness's
// own (the readers of archives open their documents by path); its path.
inline std::string InputFile(const char* name, std::string_view bytes) {
    static const std::string folder = [] {
        char pattern[] = "/tmp/quelvano-fuzz-XXXXXX";
        return std::string(::mkdtemp(pattern)) + "/";
    }();
    const std::string path = folder + name;
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    return path;
}

// Searches a reader's text for its own first characters, with the match
// options of the flags: the text must be searchable like any other.
inline void SearchItsOwnStart(const TInput& input, const std::string& text) {
    TRicerche search;
    ApplyMatchOptions(input, 0, search);
    search.PrepareSearchText(text.substr(0, std::min<std::size_t>(text.size(), 6)));
    TTextPlace place;
    SearchTextBytes(search, text, nullptr, &place);
}

}  // namespace quelvano::fuzz

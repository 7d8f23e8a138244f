// Archives of outside bytes walked as folders of documents: whatever a ZIP,
// TAR, 7z or compressed stream holds (names, sizes that lie, links, nesting),
// its members are searched within the bounds of an archive, each result has a
// name, and a member named by the walk is extracted again by its name.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "ArchiveText.h"
#include "FuzzInput.h"
#include "KetivoRicerche.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const quelvano::fuzz::TInput input(data, size);
    static const char* const kNames[] = {"a.zip",    "a.tar", "a.tgz", "a.7z",
                                         "a.txt.gz", "a.xz",  "a.bz2", "a.zst"};
    const std::string path = quelvano::fuzz::InputFile(kNames[input.Flags & 7], input.Rest);
    quelvano::TRicerche search;
    quelvano::fuzz::ApplyMatchOptions(input, 3, search);
    search.PrepareSearchText(input.Bit(7) ? "fornitura carta" : "a");
    search.RicercaPerEstensione(path);
    for (const quelvano::TMemberOutcome& member : search.Members) {
        // A result says what it is about.
        if (member.Outcome == quelvano::TSearchOutcome::soFailed && member.ErrorMessage.empty()) {
            __builtin_trap();
        }
        if (member.Outcome == quelvano::TSearchOutcome::soFound && !member.Member.empty()) {
            std::string why;
            std::uint64_t bytes = 0;
            quelvano::ExtractMember(
                path, member.Member,
                [&bytes](std::string_view piece) {
                    bytes += piece.size();
                    return true;
                },
                why);
            break;
        }
    }
    ::unlink(path.c_str());
    return 0;
}

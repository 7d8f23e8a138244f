// The mail reader on outside bytes: any message or mailbox, however malformed
// its MIME structure, headers or character sets, gives texts in bounded memory
// (no part is read twice, no nesting without end), searched like any text;
// and read as a file by the reader of its kind (a mailbox's messages each
// handed to the reader of messages), whose place and title stay bounded.
#include "DocumentKinds.h"
#include "FuzzInput.h"
#include "KetivoRicerche.h"
#include "LineSearch.h"
#include "MailText.h"
#include "ReadableFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const quelvano::fuzz::TInput input(data, size);
    const bool mailbox = (input.Flags & 0x80) != 0;
    std::size_t total = 0;
    quelvano::TRicerche search;
    quelvano::fuzz::ApplyMatchOptions(input, 0, search);
    search.PrepareSearchText("fornitura");
    quelvano::ReadMessages(input.Rest, mailbox,
                           [&](std::uint64_t, const std::string& subject, const std::string& text,
                               std::uint64_t) {
                               total += text.size();
                               if (subject.size() > 200) {
                                   __builtin_trap();
                               }
                               quelvano::TTextPlace place;
                               quelvano::SearchTextBytes(search, text, nullptr, &place);
                               return true;
                           });
    // A byte gives at most three of text (a character of a legacy set); the
    // addresses GMime writes back and the line ends add a little.
    if (total > 8 * input.Rest.size() + 256) {
        __builtin_trap();
    }
    const std::unique_ptr<quelvano::TReadableFile> file = quelvano::TReadableFile::OfBytes(input.Rest);
    const std::string path = mailbox ? "posta.mbox" : "messaggio.eml";
    const quelvano::TDocumentKind* kind = quelvano::DocumentKindOf(path);
    if (file->Regular() && kind != nullptr) {
        const quelvano::TReadResult result =
            quelvano::ReadDocumentOfKind(*kind, {*file, path, search, nullptr, true});
        if (result.Title.size() > 200 || result.Found.Place.Sheet.size() > 200) {
            __builtin_trap();
        }
    }
    return 0;
}

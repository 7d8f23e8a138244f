// The text cache's entries as the readers read them back (the bytes of an
// entry whose checksum held): a part's chunks of XML text and a made-text
// document are either refused or read whole, never past their end, and what
// is read writes back to the same bytes. Each one kept is then searched as a
// search from the cache would search it.
#include "FuzzInput.h"
#include "MadeText.h"
#include "XmlTextSearch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const quelvano::fuzz::TInput input(data, size);
    quelvano::TTextMatcher matcher;
    matcher.NormaliseSpaces = input.Bit(0);
    matcher.PrepareSearchText("la merce");
    if (input.Bit(1)) {
        quelvano::TMadeDocument document;
        if (document.Read(input.Rest)) {
            const std::string bytes = document.Bytes();
            quelvano::TMadeDocument again;
            if (!again.Read(bytes) || again.Bytes() != bytes) {
                __builtin_trap();
            }
            for (const quelvano::TMadeText& part : document.Parts) {
                quelvano::SearchLines(matcher, quelvano::MemorySource(part.Text), part.Text.size(),
                                      nullptr, nullptr, false);
            }
        }
        return 0;
    }
    quelvano::TEntryReader in(input.Rest);
    quelvano::TXmlPartText part;
    if (part.ReadFrom(in) && in.AtEnd()) {
        quelvano::TEntryWriter out;
        part.WriteTo(out);
        quelvano::TEntryReader back(out.Bytes());
        quelvano::TXmlPartText again;
        quelvano::TEntryWriter outAgain;
        if (!again.ReadFrom(back) || !back.AtEnd() || (again.WriteTo(outAgain), false) ||
            outAgain.Bytes() != out.Bytes()) {
            __builtin_trap();
        }
        quelvano::TXmlTextSearch search(matcher, nullptr);
        std::uint64_t budget = std::uint64_t{1} << 30;
        search.SearchRecorded(part,
                              input.Bit(2) ? quelvano::TXmlDialect::OfficeOpenXml
                                           : quelvano::TXmlDialect::OpenDocument,
                              budget);
    }
    return 0;
}

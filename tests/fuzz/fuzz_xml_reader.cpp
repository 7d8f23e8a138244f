// The XML text collector alone, in both vocabularies, fed whole or in two
// pieces, with and without the matcher behind it.
#include "FuzzInput.h"
#include "KetivoLeggiXmlOooConSax.h"
#include "KetivoRicerche.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const quelvano::fuzz::TInput input(data, size);
    const auto dialect =
        input.Bit(0) ? quelvano::TXmlDialect::OfficeOpenXml : quelvano::TXmlDialect::OpenDocument;
    if (input.Bit(1)) {
        quelvano::TRicerche search;
        search.WholeWordsOnly = input.Bit(2);
        search.NormaliseSpaces = input.Bit(3);
        search.IgnoreAccents = input.Bit(5);
        search.PrepareSearchText(input.Bit(4) ? "ab" : "x y");
        search.SearchOdfContent(input.Rest, dialect);
        return 0;
    }
    quelvano::TLeggiXmlOooConSax reader;
    reader.Dialect = dialect;
    std::size_t total = 0;
    reader.OnChunk = [&](const std::string&, std::string& chunk) {
        total += chunk.size();
        if (chunk.size() > quelvano::TLeggiXmlOooConSax::kLongestChunk + 1) {
            __builtin_trap();  // a chunk beyond its bound
        }
    };
    try {
        const std::size_t cut = input.Rest.empty() ? 0 : input.Flags % input.Rest.size();
        reader.Begin();
        reader.Feed(input.Rest.substr(0, cut), false);
        reader.Feed(input.Rest.substr(cut), true);
    } catch (const quelvano::TXmlParseError&) {
    }
    return 0;
}

// Reading OpenDocument content: the ZIP entry, the XML collector and the
// chunk-by-chunk search.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KetivoLeggiXmlOooConSax.h"
#include "KetivoRicerche.h"
#include "KetivoZip.h"
#include "OdfBuilder.h"
#include "TestDir.h"

namespace quelvano {
namespace {

using test::ContentXml;
using test::TestDir;
using test::WriteZip;

// Checks the path an OpenDocument file takes until a search has its outcome: an entry is inflated
// from the ZIP archive, its XML is parsed into text chunks, and the chunks are matched against a
// prepared search text. The tests take these stages one by one and then joined, down to a search
// that picks the parts to read by file extension. Inputs are built in code, as XML strings or as
// archives in a TestDir. Searches follow one order: set the options, prepare the search text, then
// search. A new TRicerche or reader mostly serves each case, and the tests that reuse one do so to
// show that an earlier result leaves nothing behind.
TEST(ExtractZipEntry, FindsContentXmlAtTheTopIgnoringCase) {
    TestDir t;
    const std::string xml = ContentXml("<text:p>ciao</text:p>");
    const struct {
        const char* Name;
        // The third value of an entry, when true, stores it without compression; left out, the
        // entry is deflated.
        std::vector<test::ZipEntrySpec> Entries;
        bool Expected;
    } cases[] = {
        {"deflated", {{"mimetype", "x", true}, {"content.xml", xml}}, true},
        {"stored", {{"content.xml", xml, true}}, true},
        {"other case", {{"Content.XML", xml}}, true},
        {"only in a folder", {{"Pictures/content.xml", xml}}, false},
        {"missing", {{"styles.xml", xml}}, false},
        {"empty", {{"content.xml", ""}}, true},
    };
    for (const auto& c : cases) {
        const std::string path = t.Path(std::string(c.Name) + ".odt");
        WriteZip(path, c.Entries);
        // The old value makes both results visible: a failed call must leave it as it was, while a
        // successful one must replace it, even with an empty string for the empty entry.
        std::string out = "old";
        EXPECT_EQ(ExtractZipEntry(path, "content.xml", out), c.Expected) << c.Name;
        const std::string expected = std::string(c.Name) == "empty" ? "" : xml;
        EXPECT_EQ(out, c.Expected ? expected : "old") << c.Name;
    }
}

TEST(ExtractZipEntry, FailsWithoutThrowingOnBadArchives) {
    TestDir t;
    std::string out;
    EXPECT_FALSE(ExtractZipEntry(t.Path("missing.odt"), "content.xml", out));
    EXPECT_FALSE(ExtractZipEntry(t.File("text.odt", "not a zip at all"), "content.xml", out));
    EXPECT_FALSE(ExtractZipEntry(t.Dir("folder.odt"), "content.xml", out));

    // A flipped byte inside stored data: the CRC-32 no longer agrees.
    const std::string bad = t.Path("badcrc.odt");
    const std::string payload = ContentXml("<text:p>UNIQUEPAYLOAD</text:p>");
    // The entry is stored, not deflated, so that its text stands literally in the file and the
    // search below can find the byte to change.
    WriteZip(bad, {{"content.xml", payload, true}});
    std::string bytes = test::ReadFileBytes(bad);
    const std::size_t at = bytes.find("UNIQUEPAYLOAD");
    ASSERT_NE(at, std::string::npos);
    // One letter replaces another, so lengths, offsets and headers stay valid and only the
    // checksum can reveal the change.
    bytes[at] = 'X';
    test::WriteFileBytes(bad, bytes);
    EXPECT_FALSE(ExtractZipEntry(bad, "content.xml", out));

    // A truncated archive.
    const std::string cut = t.Path("cut.odt");
    WriteZip(cut, {{"content.xml", payload}});
    bytes = test::ReadFileBytes(cut);
    // A ZIP archive keeps its central directory at the end, so the first half alone has lost it.
    test::WriteFileBytes(cut, bytes.substr(0, bytes.size() / 2));
    EXPECT_FALSE(ExtractZipEntry(cut, "content.xml", out));
}

// Rewrites the uncompressed size of the only entry in its local and central
// headers, as a hostile archive would lie about it.
void DeclareSize(const std::string& path, std::uint32_t size) {
    std::string bytes = test::ReadFileBytes(path);
    // Writes the size as four bytes, lowest first, as ZIP headers hold it: 1000 is 0x3E8 and
    // becomes E8 03 00 00.
    const auto put = [&](std::size_t at) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
        }
    };
    // The uncompressed size lies 22 bytes into a local header and 24 bytes into a central one.
    // Each search takes the first signature in the file and its result is used unchecked, so the
    // archive must hold both headers and one entry only.
    put(bytes.find("PK\x03\x04") + 22);
    put(bytes.find("PK\x01\x02") + 24);
    test::WriteFileBytes(path, bytes);
}

TEST(ExtractZipEntry, RefusesEntriesAboveTheLimitOrLargerThanDeclared) {
    TestDir t;
    const std::string big(100000, 'a');
    const std::string path = t.Path("big.odt");
    WriteZip(path, {{"content.xml", big}});
    std::string out;
    // The limit is inclusive: an entry of 100000 bytes passes with a limit of 100000 and is
    // refused with 99999.
    EXPECT_TRUE(ExtractZipEntry(path, "content.xml", out, 100000));
    EXPECT_FALSE(ExtractZipEntry(path, "content.xml", out, 99999));

    // Inflating more than the archive declares stops at the declared size, and
    // an entry shorter than declared is as corrupt.
    for (const std::uint32_t declared : {1000u, 10'000'000u}) {
        // The same file is patched on each pass, so the second size replaces the first. The real
        // size stays 100000, which is above the 1000 declared and below the 10 million.
        DeclareSize(path, declared);
        // The successful call above left 100000 letters here. Without clearing them, the check for
        // emptiness could not show that a failed call hands over no partial data.
        out.clear();
        EXPECT_FALSE(ExtractZipEntry(path, "content.xml", out)) << declared;
        EXPECT_TRUE(out.empty());
    }
}

TEST(TZipReader, StreamsAnEntryInPiecesAndStopsWhenAsked) {
    TestDir t;
    std::string payload;
    // The lines add up to 48890 bytes, which pieces of at most 4096 bytes can only cover in twelve
    // or more. That is why more than ten pieces are expected below.
    for (int i = 0; i < 5000; ++i) {
        payload += "riga " + std::to_string(i) + "\n";
    }
    const std::string path = t.Path("p.odt");
    WriteZip(path, {{"content.xml", payload}});
    TZipReader archive;
    // One open archive serves all the calls below, so a stream that was stopped or refused must
    // not disturb the next one.
    ASSERT_TRUE(archive.Open(path));
    std::string joined;
    std::size_t pieces = 0, largest = 0;
    EXPECT_TRUE(archive.Stream(
        "CONTENT.XML", 1 << 20,
        [&](std::string_view piece) {
            joined.append(piece);
            largest = std::max(largest, piece.size());
            // The count is only a brake against an endless stream. If it ever stopped the reading
            // early, the joined text would differ from the payload.
            return ++pieces < 1000;
        },
        nullptr, 4096));
    EXPECT_EQ(joined, payload);
    EXPECT_GT(pieces, 10u);
    EXPECT_LE(largest, 4096u);
    // Stopped after the first piece: fine, and nothing more is read.
    pieces = 0;
    // The callback returns false on its first call, since 1 < 1 does not hold. A stop asked for by
    // the callback counts as success, unlike a missing entry or one above the limit.
    EXPECT_TRUE(archive.Stream(
        "content.xml", 1 << 20, [&](std::string_view) { return ++pieces < 1; }, nullptr, 4096));
    EXPECT_EQ(pieces, 1u);
    bool missing = false;
    EXPECT_FALSE(archive.Stream(
        "styles.xml", 1 << 20, [](std::string_view) { return true; }, &missing));
    // The flag tells an absent entry from other failures, which give the same false result.
    EXPECT_TRUE(missing);
    EXPECT_FALSE(archive.Stream("content.xml", 100, [](std::string_view) { return true; }));
}

// However long a paragraph, the reader hands it over in bounded chunks, and a
// text or a whole word across such a cut is decided as if there were none.
TEST(TLeggiXmlOooConSax, ALongParagraphComesInBoundedChunks) {
    const std::size_t limit = TLeggiXmlOooConSax::kLongestChunk;
    std::string words;
    // The text reaches at least three times the limit, so it cannot fit in fewer than three chunks
    // if each keeps within the limit.
    while (words.size() < 3 * limit) {
        words += "parola ";
    }
    std::size_t chunks = 0, largest = 0;
    std::string joined;
    TLeggiXmlOooConSax reader;
    reader.OnChunk = [&](const std::string&, std::string& chunk) {
        ++chunks;
        largest = std::max(largest, chunk.size());
        joined += chunk;
    };
    reader.Parse(ContentXml("<text:p>" + words + "</text:p>"));
    EXPECT_GE(chunks, 3u);
    EXPECT_LE(largest, limit);
    // The line feed comes once, at the end of the paragraph. A cut made only for length adds
    // nothing to the text and loses nothing of it.
    EXPECT_EQ(joined, words + "\n");

    // "trovami" cut by the first chunk's end, then glued and not glued to what follows.
    const std::string before(limit - 3, 'y');
    // With limit - 3 letters in front, the blank or the x takes position limit - 3 and the t and r
    // take the last two places below the limit, so "ovami" falls beyond it. The last two cases
    // must look across that cut to see the letter that makes the word part of a longer one.
    const struct {
        std::string Paragraph;
        bool WholeWords;
        TSearchOutcome Expected;
    } cases[] = {
        {before + " trovami qui", false, TSearchOutcome::soFound},
        {before + " trovami qui", true, TSearchOutcome::soFound},
        {before + " trovamiqui", true, TSearchOutcome::soNotFound},
        {before + "xtrovami qui", true, TSearchOutcome::soNotFound},
    };
    for (const auto& c : cases) {
        TRicerche r;
        r.WholeWordsOnly = c.WholeWords;
        r.PrepareSearchText("trovami");
        // The same search text is matched within a single paragraph, so only the handling of the
        // cut decides between found and not found.
        EXPECT_EQ(r.SearchOdfContent(ContentXml("<text:p>" + c.Paragraph + "</text:p>")),
                  c.Expected)
            << c.Paragraph.substr(limit - 8) << " whole words " << c.WholeWords;
    }
}

TEST(TLeggiXmlOooConSax, AHugeTagFailsInsteadOfGrowingWithoutLimit) {
    // Text can be handed over in pieces, but a start tag has to be complete before it is reported,
    // attribute values included. A value 1 MiB over the limit therefore cannot be parsed within
    // it.
    const std::string value(TLeggiXmlOooConSax::kParserMemoryLimit + (1 << 20), 'a');
    TRicerche r;
    // The paragraph does contain the x, so a parser that got past the tag would report it as
    // found. The failed outcome shows that the tag itself ended the parsing.
    r.PrepareSearchText("x");
    EXPECT_EQ(
        r.SearchOdfContent(ContentXml("<text:p text:style-name=\"" + value + "\">x</text:p>")),
        TSearchOutcome::soFailed);
    // An ordinary document right after it on the same thread is read as usual.
    EXPECT_EQ(r.SearchOdfContent(ContentXml("<text:p>x</text:p>")), TSearchOutcome::soFound);
}

// One call of OnChunk: the element whose event delivered the text, and the text. The defaulted
// comparison lets whole vectors be compared in one expectation.
struct Chunk {
    std::string Element, Text;
    bool operator==(const Chunk&) const = default;
};

// Parses the body and returns its chunks in order of delivery. The strings are copied, since the
// reader passes its own by reference and goes on working after the call. A parse error leaves as
// an exception and fails the test.
std::vector<Chunk> Chunks(const std::string& body) {
    std::vector<Chunk> out;
    TLeggiXmlOooConSax reader;
    reader.OnChunk = [&](const std::string& e, std::string& c) { out.push_back({e, c}); };
    reader.Parse(ContentXml(body));
    return out;
}

TEST(TLeggiXmlOooConSax, DeliversOneChunkPerParagraphLikeElement) {
    EXPECT_EQ(Chunks("<text:h>Titolo</text:h><text:p>testo</text:p>"),
              (std::vector<Chunk>{{"text:h", "Titolo\n"}, {"text:p", "testo\n"}}));
    // Blanks, tabs and line breaks each deliver what was collected so far, with their own
    // characters at the end. The count of 3 turns A into "A" and three blanks, and B then starts a
    // new chunk.
    EXPECT_EQ(Chunks("<text:p>A<text:s text:c=\"3\"/>B<text:tab/>C<text:line-break/>D</text:p>"),
              (std::vector<Chunk>{{"text:s", "A   "},
                                  {"text:tab", "B\t"},
                                  {"text:line-break", "C\n"},
                                  {"text:p", "D\n"}}));
    // A note is delivered before the paragraph that holds it, which stays whole.
    EXPECT_EQ(Chunks("<text:p>il contratto<text:note><text:note-citation>1</text:note-citation>"
                     "<text:note-body><text:p>Vedi</text:p></text:note-body></text:note> "
                     "firmato</text:p>"),
              (std::vector<Chunk>{{"text:note-citation", "1\n"},
                                  {"text:p", "Vedi\n"},
                                  {"text:p", "il contratto firmato\n"}}));
    // A span delivers nothing, so the two halves of a word in different formatting stay together.
    EXPECT_EQ(Chunks("<text:p><text:span>be</text:span><text:span>ta</text:span></text:p>"),
              (std::vector<Chunk>{{"text:p", "beta\n"}}));
    // The end of a link delivers the text collected before it together with its own, and without a
    // line feed, because the paragraph goes on.
    EXPECT_EQ(Chunks("<text:p>x<text:a>link</text:a>y</text:p>"),
              (std::vector<Chunk>{{"text:a", "xlink"}, {"text:p", "y\n"}}));
    // The end of a cell delivers a line feed of its own even when its paragraph has already taken
    // all the text.
    EXPECT_EQ(Chunks("<table:table-cell><text:p>1</text:p></table:table-cell>"),
              (std::vector<Chunk>{{"text:p", "1\n"}, {"table:table-cell", "\n"}}));
    // The predefined entities and both forms of character reference are resolved before delivery.
    // Hexadecimal E9 and decimal 233 are the same character, two bytes in UTF-8.
    EXPECT_EQ(Chunks("<text:p>&lt;&amp;&gt;&quot;&apos; caf&#xE9; &#233;</text:p>"),
              (std::vector<Chunk>{{"text:p", "<&>\"' caf\xC3\xA9 \xC3\xA9\n"}}));
    // Blanks alone still make a paragraph, XML comments vanish, and text after the last delivering
    // element is never handed over.
    EXPECT_EQ(Chunks("<text:p>  </text:p><!-- nota --><text:p>a</text:p>trailing"),
              (std::vector<Chunk>{{"text:p", "  \n"}, {"text:p", "a\n"}}));
    // Element names are compared whole: text:p2 begins like text:p but ends no paragraph, so its
    // text joins the one around it.
    EXPECT_EQ(Chunks("<text:p>a<text:p2>b</text:p2></text:p>"),
              (std::vector<Chunk>{{"text:p", "ab\n"}}));
}

TEST(TLeggiXmlOooConSax, StopsBeforeTheNextEventAndReportsParseErrors) {
    std::vector<std::string> seen;
    TLeggiXmlOooConSax reader;
    reader.OnChunk = [&](const std::string&, std::string& c) {
        seen.push_back(c);
        // The request comes from inside the callback, while the parser is running. It must take
        // effect before the second paragraph and before the unclosed element, which would
        // otherwise make Parse throw.
        reader.StopRequested = true;
    };
    reader.Parse(ContentXml("<text:p>uno</text:p><text:p>due</text:p><broken>"));
    EXPECT_EQ(seen, (std::vector<std::string>{"uno\n"}));

    TLeggiXmlOooConSax broken;
    broken.OnChunk = [](const std::string&, std::string&) {};
    EXPECT_THROW(broken.Parse("<a><b></a>"), TXmlParseError);
    // Empty input has no root element and so is not well-formed XML. It throws rather than passing
    // for a document without text.
    EXPECT_THROW(broken.Parse(""), TXmlParseError);
}

struct OdfCase {
    // Also used as the name of the generated test, so it must be unique and made of letters,
    // digits and underscores.
    const char* Name;
    const char* Body;
    const char* SearchText;
    // When true, a run of blanks or tabs counts as one blank; when false, the blanks must match
    // one for one.
    bool NormaliseSpaces;
    bool WholeWords;
    TSearchOutcome Expected;
};
// GoogleTest finds this overload by argument type and prints the name of a case; otherwise it
// would print the raw bytes of the struct.
void PrintTo(const OdfCase& c, std::ostream* os) {
    *os << c.Name;
}

class SearchOdfContentTable : public testing::TestWithParam<OdfCase> {};

TEST_P(SearchOdfContentTable, SearchesTheCollectedText) {
    const OdfCase& c = GetParam();
    TRicerche r;
    r.NormaliseSpaces = c.NormaliseSpaces;
    r.WholeWordsOnly = c.WholeWords;
    r.PrepareSearchText(c.SearchText);
    EXPECT_EQ(r.SearchOdfContent(ContentXml(c.Body)), c.Expected);
}

constexpr auto Found = TSearchOutcome::soFound;
constexpr auto NotFound = TSearchOutcome::soNotFound;
constexpr auto Failed = TSearchOutcome::soFailed;
constexpr const char* kTab = "<text:p>Nome<text:tab/>Valore</text:p>";
constexpr const char* kSpaces = "<text:p>A<text:s text:c=\"3\"/>B</text:p>";
constexpr const char* kNote =
    "<text:p>il contratto<text:note text:note-class=\"footnote\"><text:note-citation>1"
    "</text:note-citation><text:note-body><text:p>Vedi allegato</text:p></text:note-body>"
    "</text:note> firmato</text:p>";
// Only the inner paragraph is text to search. The author, date and initials around it are there to
// be skipped.
constexpr const char* kComment =
    "<text:p>prezzo<office:annotation><dc:creator>Mario Rossi</dc:creator>"
    "<dc:date>2024-01-01T10:00:00</dc:date><meta:creator-initials>MR</meta:creator-initials>"
    "<text:p>da rivedere</text:p></office:annotation> finale</text:p>";
constexpr const char* kFrame =
    "<text:p>vedi<draw:frame draw:name=\"f1\"><draw:text-box><text:p>didascalia</text:p>"
    "</draw:text-box></draw:frame> sopra</text:p>";
// The word "testo" stands both in the deletion and in the live paragraph, but "cancellato" only in
// the deletion. The empty change mark sits inside a phrase and must not break it.
constexpr const char* kTracked =
    "<text:tracked-changes><text:changed-region text:id=\"c1\"><text:deletion>"
    "<office:change-info><dc:creator>Anna</dc:creator></office:change-info>"
    "<text:p>testo cancellato</text:p></text:deletion></text:changed-region>"
    "</text:tracked-changes><text:p>testo <text:change text:change-id=\"c1\"/>nuovo</text:p>";

// The body first closes the office:text element that ContentXml opened, puts the styles after it
// and opens another, so that the wrapper still closes properly. T1 hides a span and P1 a
// paragraph; T2 is only bold, which shows that a style as such hides nothing.
constexpr const char* kHidden =
    "</office:text><office:automatic-styles><style:style style:name=\"T1\" "
    "style:family=\"text\"><style:text-properties text:display=\"none\"/></style:style>"
    "<style:style style:name=\"P1\" style:family=\"paragraph\"><style:text-properties "
    "text:display=\"none\"/></style:style><style:style style:name=\"T2\" "
    "style:family=\"text\"><style:text-properties fo:font-weight=\"bold\"/></style:style>"
    "</office:automatic-styles><office:text>"
    "<text:p>visto <text:span text:style-name=\"T1\">nascosto</text:span>ancora "
    "<text:span text:style-name=\"T2\">grassetto</text:span></text:p>"
    "<text:p text:style-name=\"P1\">paragrafo celato</text:p><text:p>fine</text:p>";

// Values follow the order of the fields: name, body, search text, blanks folded, whole words,
// outcome. Letter case does not matter, so "nome" finds "Nome". With blanks folded, those around a
// typed line feed are dropped too: "prima riga \n\tseconda" matches "prima   riga" followed by a
// paragraph starting with "seconda". The last two cases fix the precedence: a match met before a
// parse error stands, and without a match the error makes the outcome failed.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchOdfContentTable,
    testing::Values(
        OdfCase{"TabFoldedToBlank", kTab, "nome valore", true, false, Found},
        OdfCase{"TabFoldedWordAlone", kTab, "nome", true, false, Found},
        OdfCase{"TabKeptWithoutFolding", kTab, "nome valore", false, false, NotFound},
        OdfCase{"TabKeptWordAlone", kTab, "valore", false, false, Found},
        OdfCase{"BlankRunsFolded", "<text:p>casa   nostra</text:p>", "casa nostra", true, false,
                Found},
        OdfCase{"BlankRunsKept", "<text:p>casa   nostra</text:p>", "casa nostra", false, false,
                NotFound},
        OdfCase{"BlankRunFoldedAcrossChunks", "<text:p>casa <text:s/>nostra</text:p>",
                "casa nostra", true, false, Found},
        OdfCase{"RepeatedSpaceFoldedIsOneBlank", kSpaces, "a b", true, false, Found},
        OdfCase{"RepeatedSpaceKeptIsThreeBlanks", kSpaces, "a   b", false, false, Found},
        OdfCase{"RepeatedSpaceKeptIsNotOne", kSpaces, "a b", false, false, NotFound},
        // Notes, comments and frames are texts of their own, within the
        // paragraph that holds them.
        OdfCase{"NoteLeavesItsParagraphWhole", kNote, "contratto firmato", true, false, Found},
        OdfCase{"WordBeforeANoteIsWhole", kNote, "contratto", false, true, Found},
        OdfCase{"NoteBodyIsText", kNote, "vedi allegato", true, false, Found},
        OdfCase{"NoteCitationIsApart", kNote, "1vedi", false, false, NotFound},
        OdfCase{"NoteNotGluedToItsParagraph", kNote, "contratto1", false, false, NotFound},
        OdfCase{"CommentLeavesItsParagraphWhole", kComment, "prezzo finale", true, false, Found},
        OdfCase{"CommentIsText", kComment, "da rivedere", true, true, Found},
        OdfCase{"CommentAuthorIsNotText", kComment, "mario", false, false, NotFound},
        OdfCase{"CommentDateIsNotText", kComment, "2024", false, false, NotFound},
        OdfCase{"CommentInitialsAreNotText", kComment, "mr", false, false, NotFound},
        OdfCase{"CommentStartsWithItsOwnWord", kComment, "da rivedere", false, true, Found},
        OdfCase{"FrameLeavesItsParagraphWhole", kFrame, "vedi sopra", true, false, Found},
        OdfCase{"FrameTextIsWhole", kFrame, "didascalia", false, true, Found},
        OdfCase{"TrackedDeletionIsNotText", kTracked, "cancellato", false, false, NotFound},
        OdfCase{"HiddenTextIsNotText", kHidden, "nascosto", false, false, NotFound},
        OdfCase{"TextAroundHiddenTextJoins", kHidden, "visto ancora grassetto", true, false,
                Found},
        OdfCase{"AHiddenParagraphIsNotText", kHidden, "celato", false, false, NotFound},
        OdfCase{"AHiddenParagraphEndsNothing", kHidden, "grassetto\nfine", true, false, Found},
        OdfCase{"TrackedChangeAuthorIsNotText", kTracked, "anna", false, false, NotFound},
        OdfCase{"TextAfterTrackedChanges", kTracked, "testo nuovo", false, true, Found},
        OdfCase{"SoftHyphenIsNoText", "<text:p>la forni\u00ADtura</text:p>", "fornitura", false,
                true, Found},
        OdfCase{"NoPhraseAcrossParagraphs", "<text:p>alfa</text:p><text:p>beta</text:p>",
                "alfa beta", true, false, NotFound},
        // A line feed typed ends a paragraph, with blanks folded or not.
        OdfCase{"LineFeedEndsAParagraph", "<text:p>alfa</text:p><text:p>beta</text:p>",
                "alfa\nbeta", true, false, Found},
        OdfCase{"LineFeedEndsAParagraphBlanksKept", "<text:p>alfa</text:p><text:p>beta</text:p>",
                "alfa\nbeta", false, false, Found},
        OdfCase{"LineFeedBetweenBlanksEndsAParagraph",
                "<text:p>la prima   riga</text:p><text:p>seconda riga</text:p>",
                "prima riga \n\tseconda", true, false, Found},
        OdfCase{"LineFeedIsNoBlankInAParagraph", "<text:p>alfa beta</text:p>", "alfa\nbeta", true,
                false, NotFound},
        OdfCase{"LastWordOfParagraphIsWhole", "<text:p>alfa</text:p><text:p>beta</text:p>", "alfa",
                false, true, Found},
        OdfCase{"WordInACellIsWhole",
                "<table:table-cell><text:p>totale</text:p></table:table-cell>", "totale", false,
                true, Found},
        OdfCase{"HeadingNotGluedToParagraph", "<text:h>Titolo</text:h><text:p>testo</text:p>",
                "titolotesto", false, false, NotFound},
        OdfCase{"HeadingWholeWord", "<text:h>Titolo</text:h><text:p>testo</text:p>", "titolo",
                false, true, Found},
        OdfCase{"SpansJoinWords",
                "<text:p><text:span>be</text:span><text:span>ta</text:span></text:p>", "beta",
                false, false, Found},
        OdfCase{"CharacterReference", "<text:p>caff&#xE8; amaro</text:p>", "caff\xC3\xA8 amaro",
                false, false, Found},
        OdfCase{"TextAfterLastFlushIsNeverSeen", "<text:p>uno</text:p>due", "due", false, false,
                NotFound},
        OdfCase{"ParseErrorFails", "<text:p>uno</text:span>", "zzz", false, false, Failed},
        OdfCase{"FoundBeforeALaterParseError", "<text:p>uno</text:p></text:span>", "uno", false,
                false, Found}),
    [](const testing::TestParamInfo<OdfCase>& info) { return std::string(info.param.Name); });

TEST(SearchOdfContent, EntityExpansionBombFailsInsteadOfExhaustingMemory) {
    std::string xml = "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a0 \"xxxxxxxxxx\">";
    // Each entity refers ten times to the one before it, so a0 gives 10 bytes, a1 gives 100 and so
    // on, tenfold per level, while the document itself stays tiny.
    for (int i = 1; i <= 9; ++i) {
        xml += "<!ENTITY a" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) {
            xml += "&a" + std::to_string(i - 1) + ";";
        }
        xml += "\">";
    }
    xml += "]><d><text:p>&a9;</text:p></d>";  // ten thousand million bytes once expanded
    TRicerche r;
    // The expansion holds nothing but the letter x, so this text can never match and end the
    // search early. Only a refusal by the parser gives the expected outcome.
    r.PrepareSearchText("nulla");
    EXPECT_EQ(r.SearchOdfContent(xml), Failed);
}

TEST(SearchOdfContent, ExtractedFromARealArchive) {
    TestDir t;
    const std::string path = t.Path("doc.odt");
    test::WriteOdt(path, "<text:p>Offerta per la <text:span>fornitura</text:span></text:p>");
    std::string content;
    ASSERT_TRUE(ExtractZipEntry(path, "content.xml", content));
    TRicerche r;
    // The phrase crosses the start of a span, so it is found only if the text on both sides is
    // joined.
    r.PrepareSearchText("la fornitura");
    EXPECT_EQ(r.SearchOdfContent(content), Found);
}

// The page headers and footers of a text document are in its styles, after
// its content; nothing else of the styles is text.
TEST(SearchOdfContent, PageHeadersAndFootersOfATextDocument) {
    TestDir t;
    // The word "euro" stands in a number format, outside the master pages, and style:header-style
    // only begins like style:header. Neither may be taken for header text.
    const std::string styles =
        "<office:document-styles><office:styles><number:currency-style>"
        "<number:text> euro</number:text></number:currency-style>"
        "<style:style style:name=\"h\"><style:header-style/></style:style></office:styles>"
        "<office:master-styles><style:master-page style:name=\"Standard\">"
        "<style:header><text:p>Studio Rossi</text:p></style:header>"
        "<style:footer-first><text:p>riservato<text:s text:c=\"2\"/>pagina</text:p>"
        "</style:footer-first></style:master-page></office:master-styles>"
        "</office:document-styles>";
    const struct {
        const char* File;
        const char* Text;
        TSearchOutcome Expected;
    } cases[] = {
        {"lettera.odt", "studio rossi", Found}, {"lettera.odt", "riservato pagina", Found},
        {"lettera.odt", "corpo", Found},        {"lettera.odt", "euro", NotFound},
        {"modello.ott", "studio rossi", Found}, {"conti.ods", "studio rossi", NotFound},
    };
    for (const auto& c : cases) {
        const std::string path = t.Path(c.File);
        WriteZip(path,
                 {{"content.xml", ContentXml("<text:p>corpo</text:p>")}, {"styles.xml", styles}});
        TRicerche r;
        // The footer has two blanks between its words and the search text one, so that case
        // matches only with blanks folded.
        r.NormaliseSpaces = true;
        r.PrepareSearchText(c.Text);
        // Returns nothing that is used here: the outcome and the place of the match are read from
        // the object afterwards.
        r.RicercaPerEstensione(path);
        EXPECT_EQ(r.Outcome, c.Expected) << c.File << " " << c.Text;
        if (r.Outcome == Found && std::string(c.Text) == "studio rossi") {
            EXPECT_EQ(r.Found.Place, TMatchPlace{});  // a header has no paragraph number
            // The snippet keeps the capitals of the document, although the search text was typed
            // in small letters.
            EXPECT_EQ(r.Found.Snippet.Occurrence(), "Studio Rossi");
        }
    }

    // Master pages whose name comes cut between two inflated pieces of 1 MiB;
    // styles without master pages; master pages that are not well formed.
    const std::string head = "<office:document-styles><!--";
    // Runs to the end of the string, so it includes the closing tag of the root element that the
    // head below opens.
    const std::string master = styles.substr(styles.find("<office:master-styles"));
    // The head, the filler and the three characters closing the comment add up to 5 bytes less
    // than 1 MiB. The master pages start there, so "<offi" ends the first piece and
    // "ce:master-styles" begins the second.
    const std::string cut =
        head + std::string((std::size_t{1} << 20) - 5 - head.size() - 3, 'x') + "-->" + master;
    for (const auto& [part, expected] :
         {std::pair{cut, Found},
          {std::string("<office:document-styles><office:styles/></office:document-styles>"),
           NotFound},
          {std::string("<office:document-styles><office:master-styles><style:header>"), Failed}}) {
        // Each pass writes its archive over the previous one. The content never holds the search
        // text, so the outcome depends on the styles alone, and the broken ones make the whole
        // search fail.
        const std::string path = t.Path("pezzi.odt");
        WriteZip(path,
                 {{"content.xml", ContentXml("<text:p>corpo</text:p>")}, {"styles.xml", part}});
        TRicerche r;
        r.PrepareSearchText("studio rossi");
        r.RicercaPerEstensione(path);
        // The size identifies the case in a failure message, as the first part is about 1 MiB
        // long.
        EXPECT_EQ(r.Outcome, expected) << part.size();
    }
}

}  // namespace
}  // namespace quelvano

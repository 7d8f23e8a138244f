// Where a found text lies: the occurrence the matcher decided on, the snippet
// cut around it, and the place each reader gives (line, page, paragraph,
// sheet, slide).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AsciiText.h"
#include "KetivoRicerche.h"
#include "LineSearch.h"
#include "MatchPlace.h"
#include "OdfBuilder.h"
#include "ResultsTable.h"
#include "RunFoldersFixture.h"

namespace quelvano {
namespace {

TEST(MakeSnippet, CutsAroundTheOccurrenceOnOneLineAtCharacterBoundaries) {
    // Short text: whole, blanks and line ends folded, nothing cut.
    TSnippet s = MakeSnippet("Ciao\n\n  caro\tmondo\f!", 8, 4, true);
    EXPECT_EQ(s.Text, "Ciao caro mondo !");
    EXPECT_EQ(s.Occurrence(), "caro");
    EXPECT_FALSE(s.CutBefore);
    EXPECT_FALSE(s.CutAfter);

    // Long text of two-byte letters: about a hundred characters, cut between
    // characters, the occurrence in the middle.
    std::string text;
    for (int i = 0; i < 300; ++i) {
        text += "\xC3\xA8";  // è
    }
    const std::size_t at = text.size();
    text += "bersaglio";
    for (int i = 0; i < 300; ++i) {
        text += "\xC3\xA0";  // à
    }
    s = MakeSnippet(text, at, 9, true);
    EXPECT_TRUE(IsValidUtf8(s.Text));
    EXPECT_EQ(s.Occurrence(), "bersaglio");
    std::string before;
    for (int i = 0; i < 45; ++i) {
        before += "\xC3\xA8";
    }
    EXPECT_EQ(s.Before(), before);
    EXPECT_EQ(s.After().size(), 2u * 46);
    EXPECT_TRUE(s.CutBefore);
    EXPECT_TRUE(s.CutAfter);

    // A cut near a blank keeps words whole; bytes that are no UTF-8 and
    // control characters never reach the snippet.
    std::string words;
    for (int i = 0; i < 30; ++i) {
        words += "parola ";
    }
    s = MakeSnippet(words + "\x1B[31mQUI\xFF " + words, words.size() + 5, 3, false);
    EXPECT_EQ(s.Occurrence(), "QUI");
    EXPECT_EQ(s.Text.find('\x1B'), std::string::npos);
    EXPECT_TRUE(IsValidUtf8(s.Text));
    EXPECT_EQ(s.Text.substr(0, 7), "parola ");
    EXPECT_EQ(s.Text.substr(s.Text.size() - 6), "parola");
    EXPECT_TRUE(s.CutBefore);  // the text did not start the document

    // An occurrence at either end of the text.
    s = MakeSnippet("fine", 0, 4, true);
    EXPECT_EQ(s.Text, "fine");
    EXPECT_EQ(s.Start, 0u);
    EXPECT_EQ(s.Length, 4u);
}

TEST(PlaceNames, LabelsAndCodes) {
    const struct {
        TMatchPlace Place;
        const char* Label;
        const char* Code;
    } cases[] = {
        {{TPlaceKind::Page, 12, {}}, "Pagina 12", "p12"},
        {{TPlaceKind::Line, 40, {}}, "Riga 40", "l40"},
        {{TPlaceKind::Paragraph, 3, {}}, "Paragrafo 3", "§3"},
        {{TPlaceKind::Sheet, 0, "Vendite"}, "Foglio Vendite", "[Vendite]"},
        {{TPlaceKind::Slide, 2, {}}, "Diapositiva 2", "d2"},
        {{TPlaceKind::Message, 4, "Offerta [bozza] carta"}, "Messaggio 4: Offerta [bozza] carta",
         "m4[Offerta [bozza] carta]"},
        {{TPlaceKind::Message, 7, {}}, "Messaggio 7", "m7"},
        {{TPlaceKind::Attachment, 0, "listino [2024].pdf"}, "Allegato listino [2024].pdf",
         "a[listino [2024].pdf]"},
        {{TPlaceKind::Attachment, 3, "gara.zip//prezzi.pdf"},
         "Messaggio 3, allegato gara.zip//prezzi.pdf", "a3[gara.zip//prezzi.pdf]"},
        {{}, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlaceLabel(c.Place), c.Label);
        EXPECT_EQ(PlaceCode(c.Place), c.Code);
        EXPECT_EQ(ParsePlaceCode(c.Code), c.Place) << c.Code;  // the grid keeps the code
    }
    for (const char* code : {"p0", "p", "px", "l4x", "q3", "[", "§-1", "m4]", "m[x]", "mx[y]", "a", "a3",
                             "a0[x]", "ax[y]"}) {
        EXPECT_EQ(ParsePlaceCode(code), TMatchPlace{}) << code;
    }
    // A found document's row: the hint says where, with "…" where the text goes on.
    TResultRow row{.FileName = "/d/m.pdf",
                   .LastModified = "01/01/2026 00:00:00",
                   .SizeText = "8",
                   .Title = "Titolo"};
    row.Found = {{TPlaceKind::Page, 12, {}}, MakeSnippet("le parole intorno", 3, 6, false)};
    const auto cells = ResultRowCells(row);
    EXPECT_EQ(ResultRowHint({cells.begin(), cells.end()}), "Titolo\nPagina 12: …le parole intorno");
}

// The per-file search of each kind: place and snippet of the first match.
class FoundPlace : public test::RunFoldersFixture {
protected:
    TFoundPlace Find(const std::string& file, const std::string& text,
                     void (*options)(TRicerche&) = nullptr) {
        TRicerche r;
        if (options != nullptr) {
            options(r);
        }
        r.PrepareSearchText(text);
        r.RicercaPerEstensione(file);
        EXPECT_EQ(r.Outcome, TSearchOutcome::soFound) << file << " " << text;
        return r.Found;
    }
};

TEST_F(FoundPlace, LineOfAPlainTextInEveryMode) {
    std::string lines;
    for (int i = 1; i <= 60; ++i) {
        lines += i == 40   ? "Qui c'è la Fornitura di carta e penne\n"
                 : i == 45 ? "ancora carta\r\n"
                           : "riga " + std::to_string(i) + "\n";
    }
    const std::string file = docs_.File("note.txt", lines);
    TFoundPlace found = Find(file, "fornitura di");
    EXPECT_EQ(found.Place, (TMatchPlace{TPlaceKind::Line, 40, {}}));
    EXPECT_EQ(found.Snippet.Occurrence(), "Fornitura di");  // the document's letter case
    // Its line's own words before it, so that "Riga 40" names the words
    // shown; the lines after it follow, on one line, cut between words.
    EXPECT_EQ(found.Snippet.Text,
              "Qui c'è la Fornitura di carta e penne riga 41 riga 42 riga 43 riga 44 ancora carta "
              "riga 46 riga 47");
    EXPECT_FALSE(found.Snippet.CutBefore);

    // Any word: the first of the words in the text; all words: where the
    // last one missing was found.
    found = Find(file, "penne riga", [](TRicerche& r) {
        r.StandardSearch = false;
        r.AnyWord = true;
    });
    EXPECT_EQ(found.Place.Number, 1u);
    EXPECT_EQ(found.Snippet.Occurrence(), "riga");
    found = Find(file, "carta ancora riga", [](TRicerche& r) {
        r.StandardSearch = false;
        r.AllWords = true;
    });
    EXPECT_EQ(found.Place.Number, 45u);
    EXPECT_EQ(found.Snippet.Occurrence(), "ancora");

    // With blanks folded, a phrase wrapped over two lines is placed on the
    // line where it begins.
    found = Find(file, "penne riga 41", [](TRicerche& r) { r.NormaliseSpaces = true; });
    EXPECT_EQ(found.Place.Number, 40u);
    EXPECT_EQ(found.Snippet.Occurrence(), "penne riga 41");
}

// Text comes in blocks of 64 KiB: a line across two blocks, and a line at
// the start of a block whose words before it came in the block before.
TEST_F(FoundPlace, TheWordsAroundALineAtTheEdgeOfARead) {
    constexpr std::size_t kBlock = std::size_t{1} << 16;
    for (const std::size_t lineStart : {kBlock - 10, kBlock, kBlock + 1}) {
        std::string text;
        std::uint64_t lines = 0;
        while (text.size() + 12 < lineStart) {
            text += "prima riga\n";
            ++lines;
        }
        text += std::string(lineStart - 1 - text.size(), 'x') + "\n";
        text += "il BERSAGLIO qui\ndopo\n";
        TTextMatcher matcher;
        matcher.PrepareSearchText("bersaglio");
        TTextPlace place;
        ASSERT_EQ(SearchTextBytes(matcher, text, nullptr, &place), TSearchOutcome::soFound);
        EXPECT_EQ(place.Line, lines + 2) << lineStart;
        EXPECT_EQ(place.Snippet.Occurrence(), "BERSAGLIO") << lineStart;
        const std::string& shown = place.Snippet.Text;
        EXPECT_EQ(shown, "il BERSAGLIO qui dopo") << lineStart;
    }
}

TEST_F(FoundPlace, TheWordsOfALatin1FileAreShownInUtf8) {
    const std::string file =
        docs_.File("vecchio.txt", std::string("prima riga\nperch\xE9 la citt\xE0 \x80 dopo\n"));
    const TFoundPlace found = Find(file, "città");
    EXPECT_EQ(found.Place, (TMatchPlace{TPlaceKind::Line, 2, {}}));
    EXPECT_EQ(found.Snippet.Text, "perché la città € dopo");
    EXPECT_EQ(found.Snippet.Occurrence(), "città");
}

// Letters are compared folded, but the words shown are the document's own,
// even where folding changed the length of a letter ("ß" is "ss", "ﬁ" is
// "fi", "’" is "'").
TEST_F(FoundPlace, TheDocumentsOwnLettersAroundAFoldedMatch) {
    const auto accents = [](TRicerche& r) { r.IgnoreAccents = true; };
    const auto blanks = [](TRicerche& r) { r.NormaliseSpaces = true; };
    const std::string txt =
        docs_.File("lettere.txt", "Ma PERCHÉ no\nDie Straße ist lang, la ﬁne\nvai al l’ufficio\n");
    const std::string all = "Ma PERCHÉ no Die Straße ist lang, la ﬁne vai al l’ufficio";
    const std::string second = "Die Straße ist lang, la ﬁne vai al l’ufficio";
    const struct {
        const char* Text;
        void (*Options)(TRicerche&);
        std::uint64_t Line;
        const char* Occurrence;
        std::string Shown;  // from the start of the occurrence's line
    } cases[] = {
        {"perché", nullptr, 1, "PERCHÉ", all},
        {"STRASSE", accents, 2, "Straße", second},
        {"la fine", accents, 2, "la ﬁne", second},
        {"l'ufficio", blanks, 3, "l’ufficio", "vai al l’ufficio"},
        {"perche", accents, 1, "PERCHÉ", all},
    };
    for (const auto& c : cases) {
        const TFoundPlace found = Find(txt, c.Text, c.Options);
        EXPECT_EQ(found.Place.Number, c.Line) << c.Text;
        EXPECT_EQ(found.Snippet.Occurrence(), c.Occurrence) << c.Text;
        EXPECT_EQ(found.Snippet.Text, c.Shown) << c.Text;
    }
    const std::string odt = docs_.Path("città.odt");
    test::WriteOdt(odt, "<text:p>la CITTÀ di <text:span>Ávila</text:span> e Straße</text:p>");
    const TFoundPlace found = Find(odt, "citta di avila e strasse", accents);
    EXPECT_EQ(found.Snippet.Occurrence(), "CITTÀ di Ávila e Straße");
    // A letter and its combining accent, the accent in a span of its own:
    // found by the composed letter, shown as the document writes it.
    const std::string nfd = docs_.Path("decomposta.odt");
    test::WriteOdt(nfd, "<text:p>il CAFFE<text:span>\u0300</text:span> amaro</text:p>");
    const TFoundPlace composed = Find(nfd, "caffè amaro", nullptr);
    EXPECT_EQ(composed.Snippet.Occurrence(), "CAFFE\u0300 amaro");
    const TFoundPlace line = Find(docs_.File("nfd.txt", "un caffe\u0300 amaro\n"), "CAFFÈ", nullptr);
    EXPECT_EQ(line.Snippet.Occurrence(), "caffe\u0300");
}

TEST_F(FoundPlace, ParagraphSheetAndSlideOfOpenDocument) {
    const std::string odt = docs_.Path("lettera.odt");
    test::WriteOdt(odt,
                   "<text:h>Titolo</text:h><text:p>primo<text:note><text:note-citation>1"
                   "</text:note-citation><text:note-body><text:p>la nota</text:p></text:note-body>"
                   "</text:note></text:p>"
                   "<text:p>il <text:span>Bersaglio</text:span> è qui</text:p>");
    TFoundPlace found = Find(odt, "bersaglio");
    EXPECT_EQ(found.Place, (TMatchPlace{TPlaceKind::Paragraph, 3, {}}));
    EXPECT_EQ(found.Snippet.Text, "1 la nota primo il Bersaglio è qui");
    EXPECT_EQ(found.Snippet.Occurrence(), "Bersaglio");
    // A note's paragraphs are not the document's: a match in one is placed
    // at the paragraph that holds the note.
    found = Find(odt, "la nota");
    EXPECT_EQ(found.Place, (TMatchPlace{TPlaceKind::Paragraph, 2, {}}));

    const std::string ods = docs_.Path("conti.ods");
    test::WriteZip(ods,
                   {{"content.xml",
                     test::ContentXml("<table:table table:name=\"Gennaio\"><table:table-row>"
                                      "<table:table-cell><text:p>uno</text:p></table:table-cell>"
                                      "</table:table-row></table:table>"
                                      "<table:table table:name=\"Febbraio &amp; C\">"
                                      "<table:table-row><table:table-cell><text:p>due "
                                      "cifre</text:p></table:table-cell></table:table-row>"
                                      "</table:table>")}});
    found = Find(ods, "cifre");
    EXPECT_EQ(found.Place, (TMatchPlace{TPlaceKind::Sheet, 0, "Febbraio & C"}));

    const std::string odp = docs_.Path("corso.odp");
    test::WriteZip(
        odp, {{"content.xml", test::ContentXml("<draw:page draw:name=\"a\"><text:p>inizio</text:p>"
                                               "</draw:page><draw:page draw:name=\"b\"><text:p>la "
                                               "seconda</text:p></draw:page>")}});
    found = Find(odp, "seconda");
    EXPECT_EQ(found.Place, (TMatchPlace{TPlaceKind::Slide, 2, {}}));
}

TEST_F(FoundPlace, ParagraphSheetAndSlideOfOfficeOpenXml) {
    const std::string docx = docs_.Path("lettera.docx");
    test::WriteDocx(docx, {"primo", "secondo", "il terzo paragrafo"});
    TFoundPlace found = Find(docx, "TERZO");
    EXPECT_EQ(found.Place, (TMatchPlace{TPlaceKind::Paragraph, 3, {}}));
    EXPECT_EQ(found.Snippet.Occurrence(), "terzo");

    // The sheets and slides as the document shows them, which is not the
    // order of their parts' names.
    const std::string ns =
        " xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships\"";
    const auto sheet = [&](const std::string& text) {
        return "<worksheet" + ns + "><sheetData><row><c t=\"inlineStr\"><is><t>" + text +
               "</t></is></c></row></sheetData></worksheet>";
    };
    // A workbook of named sheets: each's relationship id, its target (as the
    // relationships write it) and the part it names.
    struct Sheet {
        std::string Name, Id, Target, Part, Xml;
    };
    const std::string xlsx = docs_.Path("conti.xlsx");
    const auto writeWorkbook = [&](const std::vector<Sheet>& sheets, const std::string& strings) {
        std::string list, relations;
        std::vector<test::ZipEntrySpec> entries{{"[Content_Types].xml", "<Types/>"}};
        for (const Sheet& sheet : sheets) {
            list += "<sheet name=\"" + sheet.Name + "\" r:id=\"" + sheet.Id + "\"/>";
            relations += "<Relationship Id=\"" + sheet.Id + "\" Target=\"" + sheet.Target + "\"/>";
            entries.push_back({sheet.Part, sheet.Xml});
        }
        entries.push_back(
            {"xl/workbook.xml", "<workbook" + ns + "><sheets>" + list + "</sheets></workbook>"});
        entries.push_back(
            {"xl/_rels/workbook.xml.rels", "<Relationships>" + relations + "</Relationships>"});
        if (!strings.empty()) {
            entries.push_back({"xl/sharedStrings.xml", "<sst" + ns + ">" + strings + "</sst>"});
        }
        test::WriteZip(xlsx, entries);
    };
    // Shown first, sheet2.xml; the second, named by an absolute target, sheet1.xml.
    writeWorkbook(
        {{"Primo", "rId7", "worksheets/sheet2.xml", "xl/worksheets/sheet2.xml", sheet("niente")},
         {"Vendite", "rId3", "/xl/worksheets/sheet1.xml", "xl/worksheets/sheet1.xml",
          sheet("totale vendite")}},
        "");
    found = Find(xlsx, "totale");
    EXPECT_EQ(found.Place, (TMatchPlace{TPlaceKind::Sheet, 0, "Vendite"}));

    // A shared string: the first sheet shown with a cell that shows it.
    const auto sharedCells = [&](const std::string& numbers) {
        // A number cell shows no string, whatever its value.
        std::string row = "<c><v>1</v></c>";
        for (const char n : numbers) {
            row += "<c t=\"s\"><v>" + std::string(1, n) + "</v></c>";
        }
        return "<worksheet" + ns + "><sheetData><row>" + row + "</row></sheetData></worksheet>";
    };
    writeWorkbook(
        {{"Primo", "rId1", "worksheets/sheet1.xml", "xl/worksheets/sheet1.xml", sharedCells("02")},
         {"Secondo", "rId2", "worksheets/sheet2.xml", "xl/worksheets/sheet2.xml",
          sharedCells("21")}},
        "<si><t>zero</t></si><si><r><t>il </t></r><r><t>Totale</t></r></si>"
        "<si><t>due</t></si>");
    found = Find(xlsx, "totale");
    EXPECT_EQ(found.Place, (TMatchPlace{TPlaceKind::Sheet, 0, "Secondo"}));
    EXPECT_EQ(found.Snippet.Occurrence(), "Totale");

    const std::string pptx = docs_.Path("corso.pptx");
    test::WritePptx(pptx, {"inizio", "la seconda diapositiva"});
    found = Find(pptx, "seconda");
    EXPECT_EQ(found.Place, (TMatchPlace{TPlaceKind::Slide, 2, {}}));
}

}  // namespace
}  // namespace quelvano

// Word, spreadsheet and presentation files of Office Open XML: which parts are
// read, what in them is text, what separates, and what cannot be read.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "InstallationSettings.h"
#include "KetivoRicerche.h"
#include "OdfBuilder.h"
#include "OfficeOpenXmlParts.h"
#include "RunFoldersFixture.h"

namespace quelvano {
namespace {

using test::WriteZip;
using test::ZipEntrySpec;

constexpr auto Found = TSearchOutcome::soFound;
constexpr auto NotFound = TSearchOutcome::soNotFound;
constexpr auto Failed = TSearchOutcome::soFailed;

// Wraps a body in a root element that declares the w prefix alone. The bodies below also use wp,
// a, wps and r undeclared, so they need a reader that does not insist on declarations. Nothing is
// escaped: the caller passes well-formed XML.
std::string WordXml(const std::string& root, const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:" + root +
           " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">" + body +
           "</w:" + root + ">";
}
std::string Document(const std::string& paragraphs) {
    return WordXml("document", "<w:body>" + paragraphs + "</w:body>");
}
// Each paragraph carries a tab stop in its properties. It has the same element name, w:tab, as a
// tabulation in a run, so the cases built with P also check that the one is not taken for the
// other.
std::string P(const std::string& runs) {
    return "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>" + runs +
           "</w:p>";
}
// The run keeps blanks at its ends, as in " affitto", so a phrase that goes over two runs has its
// blank inside one of them.
std::string R(const std::string& text) {
    return "<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}
// The root is sld, notes or sldLayout, so the same body can serve as a slide, its notes or a
// layout. The paragraphs go into the text of a single shape.
std::string Slide(const std::string& root, const std::string& paragraphs) {
    return "<p:" + root +
           " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
           "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld>"
           "<p:spTree><p:sp><p:txBody>" +
           paragraphs + "</p:txBody></p:sp></p:spTree></p:cSld></p:" + root + ">";
}
// Begins with a blank, so that it can follow an element's name directly, as in "<sst" +
// kSpreadsheetNs.
const std::string kSpreadsheetNs =
    " xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";

// Fixture for searches that drive TRicerche directly, with the options, the text and then the
// file. It keeps the error message of the last search for the tests to compare or to print.
class OfficeOpenXml : public test::RunFoldersFixture {
protected:
    // Builds a new TRicerche for each call, so no state of an earlier search reaches the next.
    // Blanks are folded unless the caller says otherwise, which is why a tabulation can match a
    // blank in the tables below.
    TSearchOutcome Search(const std::string& file, const std::string& text, bool wholeWords = false,
                          bool fold = true) {
        TRicerche r;
        r.WholeWordsOnly = wholeWords;
        r.NormaliseSpaces = fold;
        r.PrepareSearchText(text);
        r.RicercaPerEstensione(file);
        lastError_ = r.ErrorMessage;
        // Checked here so that it holds for each file searched through this helper: none of these
        // documents yields a title.
        EXPECT_TRUE(r.Title.empty());
        return r.Outcome;
    }
    // Puts the content types entry before the given parts and adds no relationships, so unless the
    // caller passes _rels/.rels the main part has to be found by its usual name. Calls with the
    // same name write to the same path; a test that needs a second document gives it another name.
    std::string Docx(const std::vector<ZipEntrySpec>& more, const std::string& name = "d.docx") {
        std::vector<ZipEntrySpec> entries{{"[Content_Types].xml", "<Types/>"}};
        entries.insert(entries.end(), more.begin(), more.end());
        const std::string path = docs_.Path(name);
        WriteZip(path, entries);
        return path;
    }
    std::string lastError_;
};

// Works on lists of names alone, with no archive. Numbers are compared as numbers: header2 comes
// before header10, which plain text order would reverse. "Word/Document.xml" is matched whatever
// its case and comes back in small letters, while headerx.xml has no number and is left out. Of a
// diagram's parts only the data is listed.
TEST(OfficeOpenXmlParts, MainPartFirstThenTheOthersInNumberOrder) {
    using Names = std::vector<std::string>;
    const struct {
        const char* Extension;
        Names Entries;
        // The parts in the order they are to be read. Empty when the main part is absent, even if
        // others are there: a sheet without xl/workbook.xml makes no workbook. The workbook and
        // presentation parts are required but are not listed themselves.
        Names Parts;
    } cases[] = {
        {".docx",
         {"word/footer1.xml", "word/header10.xml", "word/endnotes.xml", "Word/Document.xml",
          "word/header2.xml", "word/footnotes.xml", "word/styles.xml", "word/headerx.xml"},
         {"word/document.xml", "word/header2.xml", "word/header10.xml", "word/footer1.xml",
          "word/footnotes.xml", "word/endnotes.xml"}},
        {".docx", {"word/header1.xml"}, {}},  // no body: not a Word document
        {".xlsx",
         {"xl/workbook.xml", "xl/worksheets/sheet10.xml", "xl/worksheets/sheet2.xml",
          "xl/sharedStrings.xml", "xl/worksheets/_rels/sheet1.xml.rels"},
         {"xl/sharedStrings.xml", "xl/worksheets/sheet2.xml", "xl/worksheets/sheet10.xml"}},
        {".xlsx", {"xl/worksheets/sheet1.xml"}, {}},
        {".pptx",
         {"ppt/presentation.xml", "ppt/notesSlides/notesSlide2.xml", "ppt/slides/slide11.xml",
          "ppt/slides/slide3.xml", "ppt/slideLayouts/slideLayout1.xml"},
         {"ppt/slides/slide3.xml", "ppt/slides/slide11.xml", "ppt/notesSlides/notesSlide2.xml"}},
        {".pptx",
         {"ppt/presentation.xml", "ppt/slides/slide1.xml", "ppt/diagrams/drawing1.xml",
          "ppt/diagrams/data1.xml", "ppt/diagrams/layout1.xml"},
         {"ppt/slides/slide1.xml", "ppt/diagrams/data1.xml"}},
        {".docx", {"word/document.xml", "word/diagrams/data2.xml", "word/diagrams/colors2.xml"},
         {"word/document.xml", "word/diagrams/data2.xml"}},
        {".odt", {"content.xml"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Extension);
        EXPECT_EQ(OfficeOpenXmlParts(c.Extension, c.Entries), c.Parts);
    }
}

// A paragraph within a run of another paragraph. The reader has to set the outer text aside, read
// "casella" as a text of its own and then go on with the outer one, so that "il contratto" and "
// firmato" still make one phrase.
const std::string kTextBox =
    "<w:r><w:drawing><wp:anchor><a:graphic><a:graphicData><wps:wsp><wps:txbx><w:txbxContent>" +
    P(R("casella")) + "</w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic>" +
    "</wp:anchor></w:drawing></w:r>";

// Two cells with one paragraph each; joined by mistake they would read "alfabeta".
const std::string kTable = "<w:tbl><w:tr><w:tc>" + P(R("alfa")) + "</w:tc><w:tc>" + P(R("beta")) +
                           "</w:tc></w:tr></w:tbl>";

// One small body and one search for each case. Most rules come in pairs, one case for what must
// join and one for what must stay apart. A missing separator is caught by seeking the glued form:
// "alfabeta" must not be found when "alfa" and "beta" are two paragraphs, but must be when they
// are two runs of one.
TEST_F(OfficeOpenXml, WordText) {
    const struct {
        const char* Name;
        // What goes in w:body. Some bodies differ in one attribute only: w:vanish hides a run when
        // it has no value or "true" but not with "0", and a frame joins the next paragraph with
        // dropCap "drop" but not with "none". So "C" and "era una volta" give "cera una volta",
        // while "cornice" and "testo" stay apart.
        std::string Body;
        const char* Text;
        // True where the border of a word is the point. "il cat" and "alogo" as two paragraphs
        // hold the whole word "cat"; as two runs of one paragraph they read "il catalogo", and
        // "cat" is no longer a whole word.
        bool WholeWords;
        TSearchOutcome Expected;
    } cases[] = {
        {"phrase over runs", P(R("contratto di") + R(" affitto")), "di affitto", false, Found},
        {"a word over runs", P(R("affi") + R("tto")), "affitto", false, Found},
        {"two paragraphs never join", P(R("alfa")) + P(R("beta")), "alfabeta", false, NotFound},
        {"nor over a line break", P("<w:r><w:t>alfa</w:t><w:br/><w:t>beta</w:t></w:r>"), "alfabeta",
         false, NotFound},
        {"a tab stop is no tabulation", P(R("alfa") + R("beta")), "alfabeta", false, Found},
        {"a tabulation is a blank when folded",
         P("<w:r><w:t>alfa</w:t><w:tab/><w:t>beta</w:t></w:r>"), "alfa beta", false, Found},
        {"whole word at a paragraph's end", P(R("il cat")) + P(R("alogo")), "cat", true, Found},
        {"glued in one paragraph", P(R("il cat") + R("alogo")), "cat", true, NotFound},
        {"deleted text is gone",
         P(R("resta") + "<w:del w:id=\"1\"><w:r><w:delText>segreto</w:delText></w:r></w:del>"),
         "segreto", false, NotFound},
        {"text moved away counts once, where it went",
         P("<w:moveFrom><w:r><w:t>spostato</w:t></w:r></w:moveFrom>"), "spostato", false, NotFound},
        {"field codes are not text",
         P("<w:r><w:instrText>HYPERLINK \"x\"</w:instrText></w:r>" + R("link")), "HYPERLINK", false,
         NotFound},
        {"field results are", P("<w:r><w:instrText>PAGE</w:instrText></w:r>" + R("pagina")),
         "pagina", false, Found},
        {"accents and case", P(R("Perché NO")), "perché no", false, Found},
        {"a no-break hyphen is a hyphen",
         P("<w:r><w:t>e</w:t><w:noBreakHyphen/><w:t>mail</w:t></w:r>"), "e-mail", false, Found},
        {"a soft hyphen is nothing", P("<w:r><w:t>forni</w:t><w:softHyphen/><w:t>tura</w:t></w:r>"),
         "fornitura", true, Found},
        {"nor is the character", P(R("la forni\u00ADtura")), "fornitura", true, Found},
        {"a positional tab is a tabulation",
         P("<w:r><w:t>nome</w:t><w:ptab w:relativeTo=\"margin\" w:alignment=\"right\" "
           "w:leader=\"none\"/><w:t>valore</w:t></w:r>"),
         "nome valore", false, Found},
        {"a symbol with a Unicode value",
         P("<w:r><w:t>prezzo </w:t><w:sym w:font=\"Arial\" w:char=\"20AC\"/><w:t>100</w:t></w:r>"),
         "prezzo €100", false, Found},
        {"a symbol of a symbol font is a blank",
         P("<w:r><w:t>vedi</w:t><w:sym w:font=\"Wingdings\" w:char=\"F0E0\"/><w:t>qui</w:t></w:r>"),
         "vedi qui", false, Found},
        {"a text box leaves its paragraph whole", P(R("il contratto") + kTextBox + R(" firmato")),
         "contratto firmato", false, Found},
        {"a text box is a text of its own", P(R("il contratto") + kTextBox + R(" firmato")),
         "contrattocasella", false, NotFound},
        {"a text box's word is whole", P(R("il contratto") + kTextBox + R(" firmato")), "casella",
         true, Found},
        {"a hyperlink's words join the paragraph's",
         P(R("vedi ") + "<w:hyperlink r:id=\"rId1\">" + R("il sito") + "</w:hyperlink>" +
           R(" ufficiale")),
         "vedi il sito ufficiale", false, Found},
        {"a smart tag's words too",
         P("<w:smartTag w:uri=\"x\" w:element=\"City\">" + R("Roma") + "</w:smartTag>" +
           R(" capitale")),
         "roma capitale", false, Found},
        {"hidden text is not seen",
         P(R("visto ") + "<w:r><w:rPr><w:vanish/></w:rPr><w:t>nascosto</w:t></w:r>" + R("poi")),
         "nascosto", false, NotFound},
        {"the text around it joins",
         P(R("visto ") + "<w:r><w:rPr><w:vanish/></w:rPr><w:t>nascosto</w:t></w:r>" + R("poi")),
         "visto poi", false, Found},
        {"a run after it is seen",
         P("<w:r><w:rPr><w:vanish w:val=\"true\"/></w:rPr><w:t>no</w:t></w:r>" + R("alfa") +
           "<w:r><w:rPr><w:vanish w:val=\"0\"/></w:rPr><w:t>beta</w:t></w:r>"),
         "alfabeta", false, Found},
        {"a hidden paragraph mark hides no text",
         P("<w:pPr><w:rPr><w:vanish/></w:rPr></w:pPr>" + R("segno")), "segno", false, Found},
        {"a drop cap begins the next paragraph",
         "<w:p><w:pPr><w:framePr w:dropCap=\"drop\" w:lines=\"3\" w:wrap=\"around\"/></w:pPr>" +
             R("C") + "</w:p>" + P(R("era una volta")),
         "cera una volta", true, Found},
        {"its letter joins the word",
         "<w:p><w:pPr><w:framePr w:dropCap=\"drop\" w:lines=\"3\"/></w:pPr>" + R("D") + "</w:p>" +
             P(R("rop cap qui")),
         "drop cap", true, Found},
        {"a frame that is no drop cap ends its paragraph",
         "<w:p><w:pPr><w:framePr w:dropCap=\"none\" w:w=\"200\"/></w:pPr>" + R("cornice") +
             "</w:p>" + P(R("testo")),
         "cornicetesto", false, NotFound},
        {"table cells never join", kTable, "alfabeta", false, NotFound},
        {"a word alone in a cell is whole", kTable, "alfa", true, Found},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case writes d.docx again, so the path does not tell the cases apart in a failure;
        // the trace with the case's name does.
        const std::string file = Docx({{"word/document.xml", Document(c.Body)}});
        EXPECT_EQ(Search(file, c.Text, c.WholeWords), c.Expected);
    }
}

// The parts are found by their names, as there are no relationships here. The footer has number 3
// with no 1 or 2 beside it, so the numbers need not be consecutive.
TEST_F(OfficeOpenXml, HeadersFootersAndNotesOfWord) {
    const std::string file = Docx({
        {"word/document.xml", Document(P(R("corpo")))},
        {"word/header1.xml", WordXml("hdr", P(R("intestazione")))},
        {"word/footer3.xml", WordXml("ftr", P(R("piede")))},
        {"word/footnotes.xml",
         WordXml("footnotes", "<w:footnote>" + P(R("nota")) + "</w:footnote>")},
        {"word/endnotes.xml",
         WordXml("endnotes", "<w:endnote>" + P(R("chiusura")) + "</w:endnote>")},
        {"word/styles.xml", WordXml("styles", P(R("stile")))},
    });
    for (const char* text : {"corpo", "intestazione", "piede", "nota", "chiusura"}) {
        EXPECT_EQ(Search(file, text), Found) << text;
    }
    EXPECT_EQ(Search(file, "stile"), NotFound);              // not a part that holds text
    EXPECT_EQ(Search(file, "corpointestazione"), NotFound);  // parts never join
}

// The core properties come first in the list, so a reader that took the first relationship would
// get the wrong part; the main one is known by its type. The target may begin with a slash or not,
// and the tests use both forms.
std::string PackageRelations(const std::string& mainPart) {
    return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/"
           "relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>"
           "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
           "2006/relationships/officeDocument\" Target=\"" +
           mainPart + "\"/></Relationships>";
}

// The relationships of a main part, as pairs of identifier and target. The type is the same "x"
// for each, so a sheet or a slide has to be found by its identifier. A target is relative to the
// main part's folder: from xl/workbook.xml, "fogli/costi.xml" is xl/fogli/costi.xml.
std::string PartRelations(const std::vector<std::pair<std::string, std::string>>& targets) {
    std::string xml =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (const auto& [id, target] : targets) {
        xml += "<Relationship Id=\"" + id + "\" Type=\"x\" Target=\"" + target + "\"/>";
    }
    return xml + "</Relationships>";
}

// The main part is the one the package's relationships name, as Office finds
// it; the sheets and slides are those the main part's relationships name.
TEST_F(OfficeOpenXml, TheMainPartIsTheOneThePackageNames) {
    // The body is not under its usual name, so only the package's relationship leads to it. The
    // target begins with a slash and the entry in the archive does not; the two must still match.
    const std::string word = Docx({{"_rels/.rels", PackageRelations("/word/document2.xml")},
                                   {"word/document2.xml", Document(P(R("il corpo vero")))}});
    EXPECT_EQ(Search(word, "corpo vero"), Found) << lastError_;
    const std::string workbook = docs_.Path("w.xlsx");
    // The way to the text has three steps: the package names xl/workbook.xml, the workbook's sheet
    // has the identifier rId1, and the workbook's relationships turn that into fogli/costi.xml.
    // Neither the folder nor the file follows the usual pattern, so a search by names would miss
    // the sheet.
    WriteZip(workbook,
             {{"_rels/.rels", PackageRelations("xl/workbook.xml")},
              {"xl/workbook.xml", "<workbook" + kSpreadsheetNs +
                                      " xmlns:r=\"r\"><sheets><sheet name=\"Costi\" sheetId=\"1\" "
                                      "r:id=\"rId1\"/></sheets></workbook>"},
              {"xl/_rels/workbook.xml.rels", PartRelations({{"rId1", "fogli/costi.xml"}})},
              {"xl/fogli/costi.xml",
               "<worksheet" + kSpreadsheetNs +
                   "><sheetData><row><c t=\"inlineStr\"><is><t>carta riciclata</t></is></c>"
                   "</row></sheetData></worksheet>"}});
    EXPECT_EQ(Search(workbook, "carta riciclata"), Found) << lastError_;
    const std::string presentation = docs_.Path("s.pptx");
    // The same three steps for a presentation: rId7 in the list of slides leads to
    // slides/prima.xml, a name without a number.
    WriteZip(presentation,
             {{"_rels/.rels", PackageRelations("ppt/presentation.xml")},
              {"ppt/presentation.xml", "<p:presentation xmlns:p=\"p\" xmlns:r=\"r\"><p:sldIdLst>"
                                       "<p:sldId id=\"256\" r:id=\"rId7\"/></p:sldIdLst>"
                                       "</p:presentation>"},
              {"ppt/_rels/presentation.xml.rels", PartRelations({{"rId7", "slides/prima.xml"}})},
              {"ppt/slides/prima.xml",
               Slide("sld", "<a:p><a:r><a:t>diapositiva d'apertura</a:t></a:r></a:p>")}});
    EXPECT_EQ(Search(presentation, "diapositiva d'apertura"), Found) << lastError_;
    // A package that names a main part it does not hold has none.
    const std::string none = Docx({{"_rels/.rels", PackageRelations("word/manca.xml")},
                                   {"word/header1.xml", WordXml("hdr", P(R("testa")))}},
                                  "n.docx");
    // The header does hold "testa", but without the main part the document fails as a whole; the
    // parts that are there are not searched in its place.
    EXPECT_EQ(Search(none, "testa"), Failed);
    EXPECT_NE(lastError_.find("(manca la parte principale del documento)"), std::string::npos)
        << lastError_;
}

// Word and Excel open an Office Open XML file saved under the name of a
// 97-2003 one, and so does the search.
TEST_F(OfficeOpenXml, AFileOfOfficeOpenXmlNamedAsA97OneIsReadAsWhatItIs) {
    const std::string doc = Docx({{"_rels/.rels", PackageRelations("word/document.xml")},
                                  {"word/document.xml", Document(P(R("lettera in incognito")))}},
                                 "lettera.doc");
    EXPECT_EQ(Search(doc, "lettera in incognito"), Found) << lastError_;
    const std::string xls = docs_.Path("listino.xls");
    WriteZip(xls, {{"xl/workbook.xml", "<workbook" + kSpreadsheetNs + "/>"},
                   {"xl/worksheets/sheet1.xml",
                    "<worksheet" + kSpreadsheetNs +
                        "><sheetData><row><c t=\"inlineStr\"><is><t>prezzo netto</t></is></c>"
                        "</row></sheetData></worksheet>"}});
    EXPECT_EQ(Search(xls, "prezzo netto"), Found) << lastError_;
}

// A SmartArt diagram's text is on the page or the slide.
TEST_F(OfficeOpenXml, SmartArtTextIsText) {
    // Two points of a diagram, each with a paragraph of its own. The same data serves for both the
    // Word document and the presentation, under the diagrams folder of each.
    const std::string data =
        "<dgm:dataModel xmlns:dgm=\"d\" xmlns:a=\"a\"><dgm:ptLst><dgm:pt modelId=\"1\"><dgm:t>"
        "<a:bodyPr/><a:p><a:r><a:t>fase di collaudo</a:t></a:r></a:p></dgm:t></dgm:pt>"
        "<dgm:pt modelId=\"2\"><dgm:t><a:p><a:r><a:t>consegna</a:t></a:r></a:p></dgm:t></dgm:pt>"
        "</dgm:ptLst></dgm:dataModel>";
    const std::string word = Docx({{"word/document.xml", Document(P(R("testo")))},
                                   {"word/diagrams/data1.xml", data}});
    const std::string slides = docs_.Path("d.pptx");
    // The slide has no text, so what is found can come only from the diagram's data.
    WriteZip(slides, {{"ppt/presentation.xml", "<p:presentation/>"},
                      {"ppt/slides/slide1.xml", Slide("sld", "")},
                      {"ppt/diagrams/data1.xml", data}});
    for (const std::string& file : {word, slides}) {
        EXPECT_EQ(Search(file, "fase di collaudo"), Found) << file;
        EXPECT_EQ(Search(file, "collaudo consegna"), NotFound) << file;  // two shapes
    }
}

// The text of a workbook is spread over two parts: the shared strings, and the sheets with their
// numbers, inline strings and formula results. The searches check that both are read and that
// neighbouring strings or cells do not run together.
TEST_F(OfficeOpenXml, SpreadsheetStringsAndCells) {
    const std::string shared = "<sst" + kSpreadsheetNs +
                               "><si><t>fattura</t></si><si><r><t>elettro</t></r><r><t>nica</t>"
                               "</r><rPh><t>ELETTRO</t></rPh></si></sst>";
    // Cell A1 holds the number 1, which points at the second shared string, as they are counted
    // from 0. D1 has both a formula and its last result: 77 is text to find, SUM is not.
    const std::string sheet = "<worksheet" + kSpreadsheetNs +
                              "><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c>"
                              "<c r=\"B1\"><v>1234</v></c><c r=\"C1\" t=\"inlineStr\"><is><t>"
                              "testo in linea</t></is></c><c r=\"D1\"><f>SUM(B1)</f><v>77</v></c>"
                              "</row></sheetData></worksheet>";
    const std::string file = docs_.Path("c.xlsx");
    WriteZip(file, {{"xl/workbook.xml", "<workbook" + kSpreadsheetNs + "/>"},
                    {"xl/sharedStrings.xml", shared},
                    {"xl/worksheets/sheet1.xml", sheet}});
    const struct {
        const char* Text;
        TSearchOutcome Expected;
    } cases[] = {
        {"elettronica", Found},            // the runs of one string join
        {"fatturaelettronica", NotFound},  // two strings do not
        {"1234", Found},                   // a cell's value
        {"testo in linea", Found},         // an inline string
        {"1234testo", NotFound},           // two cells do not join
        {"SUM", NotFound},                 // a formula is not text; its value is
        {"77", Found},
        {"ELETTROELETTRO", NotFound},  // phonetic guides are not text
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Search(file, c.Text), c.Expected) << c.Text;
    }
    // The number of a shared string is no text of the cell.
    const std::string numbers = docs_.Path("n.xlsx");
    // There are no shared strings here, and the cell's 42 is a position in their list. If it were
    // read as text, a search for a number would hit cells that show something else.
    WriteZip(numbers, {{"xl/workbook.xml", "<workbook/>"},
                       {"xl/worksheets/sheet1.xml",
                        "<worksheet><sheetData><row><c t=\"s\"><v>42</v></c></row></sheetData>"
                        "</worksheet>"}});
    EXPECT_EQ(Search(numbers, "42"), NotFound);
}

// The blank of "della prova" is at the start of the second run, so the phrase is found only if the
// runs are joined as they are. The line break and the borders of the table's cells separate, and
// the layout's placeholder text is not searched, since it is no slide.
TEST_F(OfficeOpenXml, SlidesThenNotes) {
    const std::string file = docs_.Path("p.pptx");
    WriteZip(file, {{"ppt/presentation.xml", "<p:presentation/>"},
                    {"ppt/slides/slide1.xml",
                     Slide("sld",
                           "<a:p><a:r><a:t>titolo della</a:t></a:r><a:r><a:t> prova</a:t>"
                           "</a:r></a:p><a:p><a:r><a:t>riga</a:t></a:r><a:br/><a:r>"
                           "<a:t>dopo</a:t></a:r></a:p><a:tbl><a:tr><a:tc><a:txBody><a:p><a:r>"
                           "<a:t>cella uno</a:t></a:r></a:p></a:txBody></a:tc><a:tc><a:txBody>"
                           "<a:p><a:r><a:t>cella due</a:t></a:r></a:p></a:txBody></a:tc></a:tr>"
                           "</a:tbl>")},
                    {"ppt/notesSlides/notesSlide1.xml",
                     Slide("notes", "<a:p><a:r><a:t>appunti del relatore</a:t></a:r></a:p>")},
                    {"ppt/slideLayouts/slideLayout1.xml",
                     Slide("sldLayout", "<a:p><a:r><a:t>segnaposto</a:t></a:r></a:p>")}});
    EXPECT_EQ(Search(file, "della prova"), Found);
    EXPECT_EQ(Search(file, "appunti del relatore"), Found);
    EXPECT_EQ(Search(file, "rigadopo"), NotFound);
    EXPECT_EQ(Search(file, "segnaposto"), NotFound);
    EXPECT_EQ(Search(file, "cella uno"), Found);  // a slide's table
    EXPECT_EQ(Search(file, "unocella"), NotFound);
}

// Each failure must give the whole error line, with the reason in brackets where there is one; a
// search that succeeds must leave the message empty.
TEST_F(OfficeOpenXml, WhatCannotBeReadIsSaidSo) {
    const std::string body = Document(P(R("trovato")));
    const struct {
        const char* Name;
        // A function, so that the file is made when its case runs and not while the table is
        // built. Several cases write the same d.docx, and the last one changes the settings for
        // the whole program: made in advance, the files would overwrite each other and the small
        // limit would hold for all the cases.
        std::function<std::string()> Make;
        const char* Text;
        TSearchOutcome Expected;
        // Left empty where the error line ends after the file's name, with no brackets.
        const char* Reason = "";  // what the line says in brackets
    } cases[] = {
        {"no body",
         [&] {
             // The header does contain the text sought, so the failure comes from the absent body
             // and not from a search without a match.
             return Docx({{"word/header1.xml", body}});
         },
         "trovato", Failed, "manca la parte principale del documento"},
        {"not a ZIP archive (an encrypted document)",
         [&] {
             // An Office Open XML document with a password is stored in a compound file, as the
             // 97-2003 formats are. The signature does not tell the two apart, so the reason names
             // both.
             return docs_.File("e.docx", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) +
                                             std::string(600, '\0'));
         },
         "trovato", Failed, "documento protetto da password o in formato Office 97-2003"},
        {"broken XML",
         [&] {
             return Docx({{"word/document.xml", "<w:document><w:p>"}});
         },
         "trovato", Failed},
        {"broken header after the body",
         [&] {
             // "altro" is not in the body, so the search has to go on to the header and meets the
             // broken XML there. A plain "not found" would hide that part of the document was not
             // read.
             return Docx({{"word/document.xml", body}, {"word/header1.xml", "<w:hdr"}});
         },
         "altro", Failed},
        {"found in the body before a broken header",
         [&] {
             // The same file as in the case before, but the text is in the body. The match is
             // found before the header is reached, so the outcome is Found and there is no error
             // message.
             return Docx({{"word/document.xml", body}, {"word/header1.xml", "<w:hdr"}});
         },
         "trovato", Found},
        {"truncated archive",
         [&] {
             const std::string path = Docx({{"word/document.xml", body}});
             // A ZIP archive has its directory at the end, so half of the file has lost it and is
             // no longer known as an archive.
             std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
             return path;
         },
         "trovato", Failed, "non è un archivio ZIP"},
        {"upper-case extension",
         [&] {
             return Docx({{"word/document.xml", body}}, "U.DOCX");
         },
         "trovato", Found},
        // One sheet's data under many names: its bytes would be inflated once
        // per name.
        {"overlapping entries",
         [&] {
             const std::string path = docs_.Path("o.xlsx");
             // Three sheet names share the data of one sheet. The archive is refused as damaged,
             // and its sheets do not count as searched without a match.
             test::WriteOverlappingZip(
                 path,
                 {{"xl/workbook.xml", "<workbook/>"},
                  {"xl/worksheets/sheet1.xml", "<worksheet>niente</worksheet>"}},
                 {"xl/worksheets/sheet2.xml", "xl/worksheets/sheet3.xml"});
             return path;
         },
         "trovato", Failed, "archivio ZIP danneggiato"},
        // Each part within the limit, the document past it.
        {"more inflated in all than one part may be",
         [&] {
             TInstallationSettings settings;
             // Each sheet inflates to 11 + 600 + 12 = 623 bytes, within the limit of 1000, but the
             // two together make 1246. The limit therefore has to count over the whole document
             // and not start again at each part.
             settings.Parse("odf_entry_limit = 1000\n");
             SetInstallationSettings(settings);
             const std::string sheet = "<worksheet>" + std::string(600, ' ') + "</worksheet>";
             const std::string path = docs_.Path("b.xlsx");
             WriteZip(path, {{"xl/workbook.xml", "<workbook/>"},
                             {"xl/worksheets/sheet1.xml", sheet},
                             {"xl/worksheets/sheet2.xml", sheet}});
             return path;
         },
         "trovato", Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Goes back to the default settings before Make, which may then set its own for the search
        // that follows.
        SetInstallationSettings(TInstallationSettings());
        const std::string file = c.Make();
        EXPECT_EQ(Search(file, c.Text), c.Expected);
        if (c.Expected == Failed) {
            const std::string reason = *c.Reason != '\0' ? "  (" + std::string(c.Reason) + ")" : "";
            EXPECT_EQ(lastError_, "Errore nell'estrazione dei dati da: \"" + file + "\"" + reason);
        } else {
            // Also covers the match found before a broken header: what lies past the match must
            // leave no message.
            EXPECT_EQ(lastError_, "");
        }
    }
}

// The xlsx, odt and txt files go through different readers, and each has to look at the flag while
// it works through its 5 MiB of content. An interrupt is an outcome of its own, not a failure, so
// the error message stays empty.
TEST_F(OfficeOpenXml, AnInterruptEndsADocumentBetweenPieces) {
    // Parts of many pieces, none holding the text: only the interrupt ends them early.
    const std::string sheet = "<worksheet" + kSpreadsheetNs + "><sheetData>" +
                              std::string(5 << 20, ' ') + "</sheetData></worksheet>";
    const std::string xlsx = docs_.Path("grande.xlsx");
    WriteZip(xlsx, {{"xl/workbook.xml", "<workbook/>"}, {"xl/worksheets/sheet1.xml", sheet}});
    const std::string odt = docs_.Path("grande.odt");
    test::WriteOdt(odt, "<text:p>" + std::string(5 << 20, ' ') + "</text:p>");
    const std::string txt = docs_.File("grande.txt", std::string(5 << 20, 'x'));
    // Already set when the searches begin, so the result does not depend on timing. The searches
    // hold its address, so it has to outlive them.
    std::atomic<bool> stop{true};
    for (const std::string& file : {xlsx, odt, txt}) {
        TRicerche r;
        r.StopFlag = &stop;
        r.PrepareSearchText("trovato");
        r.RicercaPerEstensione(file);
        EXPECT_EQ(r.Outcome, TSearchOutcome::soInterrupted) << file;
        EXPECT_EQ(r.ErrorMessage, "") << file;
    }
    stop = false;
    // Read to its end, the same workbook is well formed and simply lacks the text, so the outcome
    // above came from the interrupt and not from the file.
    EXPECT_EQ(Search(xlsx, "trovato"), NotFound);
}

}  // namespace
}  // namespace quelvano

/*
 * Searches small documents of many formats from memory, from disk and through the text cache, and
 * requires the answers to be right or to agree. Readers are reached by DocumentKindOf and
 * ReadDocumentOfKind, which is given an open file, its path and a matcher whose options were set
 * before PrepareSearchText. The text cache is shared by the whole process: SetTextCache(nullptr)
 * turns it off for the reference answer, a new TTextCache is put in for the comparison, and each
 * test that uses one takes it out at its end.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BuildPaths.h"
#include "DocumentKinds.h"
#include "OdfBuilder.h"
#include "Office97.h"
#include "PdfBuilder.h"
#include "ReadableFile.h"
#include "RunFoldersFixture.h"
#include "TestDir.h"
#include "TextCache.h"

namespace quelvano {
namespace {

class DocumentReader : public test::RunFoldersFixture {
protected:
    // The document's bytes searched for text by the reader of the kind of
    // the name: handed over as a file held in memory, under a path where
    // nothing is, so that a reader that opened its path again would fail.
    TReadResult ReadFromMemory(const std::string& bytes, const std::string& name,
                               const std::string& text) {
        const TDocumentKind* kind = DocumentKindOf(name);
        EXPECT_NE(kind, nullptr) << name;
        // A fatal ASSERT can only stand in a function returning void, so a missing kind is
        // reported by the EXPECT and left by hand here, before the pointer is used.
        if (kind == nullptr) {
            return {};
        }
        const std::unique_ptr<TReadableFile> file = TReadableFile::OfBytes(bytes);
        EXPECT_TRUE(file->Regular());
        const std::string path = "/nessuna/cartella/" + name;
        TTextMatcher matcher;
        matcher.PrepareSearchText(text);
        return ReadDocumentOfKind(*kind, {*file, path, matcher, nullptr, true});
    }
};

TEST_F(DocumentReader, EveryKindIsReadFromTheFileItIsHanded) {
    const std::string odt = docs_.Path("a.odt");
    test::WriteOdt(odt, "<text:p>la consegna della merce</text:p>");
    const std::string docx = docs_.Path("a.docx");
    test::WriteDocx(docx, {"la consegna della merce"});
    const std::string pdf = docs_.Path("a.pdf");
    test::WriteTextPdf(pdf, {"la consegna della merce"});
    struct Case {
        std::string Name;
        std::string Bytes;
        TPlaceKind Place;
    };
    // The place tells how each format is counted: lines for plain text, pages for PDF, messages
    // for a mailbox and paragraphs for the others, a single mail included.
    std::vector<Case> cases{
        {"a.txt", "riga uno\nla consegna della merce\n", TPlaceKind::Line},
        {"a.odt", test::ReadFileBytes(odt), TPlaceKind::Paragraph},
        {"a.docx", test::ReadFileBytes(docx), TPlaceKind::Paragraph},
        {"a.pdf", test::ReadFileBytes(pdf), TPlaceKind::Page},
        {"a.rtf", "{\\rtf1\\ansi la consegna della merce\\par}", TPlaceKind::Paragraph},
        {"a.html", "<html><body><p>la consegna della merce</p></body></html>",
         TPlaceKind::Paragraph},
        {"a.eml", "Subject: merce\n\nla consegna della merce\n", TPlaceKind::Paragraph},
        {"a.mbox", "From a@b Mon Jan  1 00:00:00 2024\nSubject: merce\n\nla consegna della merce\n",
         TPlaceKind::Message},
    };
    // The Word 97 converter reads the document as its standard input.
    if (!Office97Command(".doc").Program.empty()) {
        cases.push_back({"a.doc", test::ReadFileBytes(std::string(test::kTestDataFolder) +
                                                      "/office97/lettera.doc"),
                         TPlaceKind::Paragraph});
    }
    for (const Case& c : cases) {
        // The .doc comes ready-made from the test data, with words of its own; the others were
        // given the same sentence.
        const std::string text = c.Name == "a.doc" ? "la fornitura di carta" : "consegna della merce";
        const TReadResult result = ReadFromMemory(c.Bytes, c.Name, text);
        EXPECT_EQ(result.Outcome, TSearchOutcome::soFound) << c.Name << ": " << result.Reason;
        EXPECT_EQ(result.Found.Place.Kind, c.Place) << c.Name;
        // A miss must be soNotFound and not soFailed: the reader has to get through the whole
        // document without an error.
        EXPECT_EQ(ReadFromMemory(c.Bytes, c.Name, "assente").Outcome, TSearchOutcome::soNotFound)
            << c.Name;
    }
    // What is not a document of its kind says so, whoever holds it.
    EXPECT_EQ(ReadFromMemory("non un libro", "a.epub", "x").Outcome, TSearchOutcome::soFailed);
    EXPECT_EQ(ReadFromMemory("non RTF", "a.rtf", "x").Reason, "non è un documento RTF");
}

// A document read from the text cache gives what the document gives: the
// same outcome, place, words around the text, title and reason, cold (read
// whole for the cache) and warm, whatever the options of the search.
TEST_F(DocumentReader, TheCacheGivesWhatTheDocumentGives) {
    // "Studio Rossi" stands outside the body: here in a page header kept in styles.xml, elsewhere
    // in the RTF header, the HTML title, the mail's subject or the book's title. The search for
    // "studio rossi" so compares text and titles that the body alone would not give.
    const std::string styles =
        "<office:document-styles><office:master-styles><style:master-page style:name=\"S\">"
        "<style:header><text:p>Studio Rossi</text:p></style:header></style:master-page>"
        "</office:master-styles></office:document-styles>";
    // Each paragraph has a trap for a search: a span inside "consegna della merce", a tab between
    // "merce" and "entro", a link that parts "dieci" from "mila", runs of three blanks, an accent
    // and a curly apostrophe. The other formats repeat much of this in their own notation.
    const std::string body =
        "<text:h>La fornitura</text:h><text:p>la consegna <text:span>della</text:span> merce"
        "<text:tab/>entro il mese</text:p><text:p>il prezzo è di <text:a>dieci</text:a>mila "
        "euro</text:p><text:p>Città   di   Roma, l\u2019ufficio</text:p>";
    test::WriteZip(docs_.Path("lettera.odt"),
                   {{"mimetype", "application/vnd.oasis.opendocument.text", true},
                    {"content.xml", test::ContentXml(body)},
                    {"styles.xml", styles}});
    // The phrase is parted between two sheets, "consegna" in one and "della merce" in the other.
    // Whatever the document answers to it, the cache must answer the same.
    test::WriteZip(docs_.Path("conti.ods"),
                   {{"content.xml",
                     test::ContentXml("<table:table table:name=\"Gennaio\"><table:table-row>"
                                      "<table:table-cell><text:p>consegna</text:p>"
                                      "</table:table-cell></table:table-row></table:table>"
                                      "<table:table table:name=\"Febbraio\"><table:table-row>"
                                      "<table:table-cell><text:p>della merce</text:p>"
                                      "</table:table-cell></table:table-row></table:table>")}});
    test::WriteZip(docs_.Path("riunione.odp"),
                   {{"content.xml", test::ContentXml("<draw:page><text:p>prima</text:p></draw:page>"
                                                     "<draw:page><text:p>la consegna della "
                                                     "merce</text:p></draw:page>")}});
    test::WriteDocx(docs_.Path("lettera.docx"),
                    {"La fornitura", "la consegna della merce entro il mese",
                     "il prezzo è di diecimila euro", "Città di Roma, l\u2019ufficio"});
    test::WriteXlsx(docs_.Path("conti.xlsx"), {"prima", "la consegna della merce", "CONSEGNA"});
    test::WritePptx(docs_.Path("riunione.pptx"), {"prima", "la consegna della merce"});
    // Starts with the letters of a ZIP but is none: the failure and its reason must also be the
    // same with the cache on, and nothing may be kept.
    test::WriteFileBytes(docs_.Path("rotto.odt"), "PK non un archivio");
    test::WriteFileBytes(docs_.Path("lettera.rtf"),
                         "{\\rtf1\\ansi{\\header Studio Rossi\\par}La fornitura\\par la consegna "
                         "della merce\\tab entro il mese\\par il prezzo \\'e8 di diecimila "
                         "euro\\par Citt\\'e0   di   Roma, l\\rquote ufficio\\par}");
    test::WriteFileBytes(docs_.Path("pagina.html"),
                         "<html><head><title>Studio Rossi</title></head><body><h1>La fornitura"
                         "</h1><p>la consegna <b>della</b> merce\tentro il mese</p><p>il prezzo "
                         "&egrave; di <a href=\"x\">dieci</a>mila euro</p><p>Citt&agrave;   di "
                         "  Roma, l&rsquo;ufficio</p></body></html>");
    // Used twice: alone as the .eml, and as the second message of the mailbox, after one without
    // the words. A hex escape runs on while hex digits follow; here a backslash, a blank or the u
    // of "ufficio" ends each.
    const std::string message =
        "From: a@b.it\nSubject: Studio Rossi\nContent-Type: text/plain; charset=utf-8\n\n"
        "La fornitura\nla consegna della merce\tentro il mese\nil prezzo \xc3\xa8 di "
        "diecimila euro\nCitt\xc3\xa0   di   Roma, l\xe2\x80\x99ufficio\n";
    test::WriteFileBytes(docs_.Path("lettera.eml"), message);
    test::WriteFileBytes(docs_.Path("posta.mbox"),
                         "From a@b Mon Jan  1 00:00:00 2024\nFrom: a@b.it\nSubject: prima\n\n"
                         "nulla da dire\n\nFrom a@b Mon Jan  1 00:00:00 2024\n" +
                             message);
    const auto page = [](const std::string& body) {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?><html xmlns=\"http://www.w3.org/"
               "1999/xhtml\"><head><title>x</title></head><body>" +
               body + "</body></html>";
    };
    // The spine names three chapters, but manca.xhtml is not in the ZIP. The two around it are
    // still searched, and "la consegna della" ends the first while "merce" opens the next, so that
    // the phrase crosses the gap.
    test::WriteZip(docs_.Path("libro.epub"),
                   {{"mimetype", "application/epub+zip", true},
                    {"META-INF/container.xml",
                     R"(<container><rootfiles><rootfile full-path="OEBPS/content.opf" )"
                     R"(media-type="application/oebps-package+xml"/></rootfiles></container>)"},
                    {"OEBPS/uno.xhtml", page("<h1>La fornitura</h1><p>la consegna della</p>")},
                    {"OEBPS/due.xhtml", page("<p>merce entro il mese, diecimila euro</p>"
                                             "<p>Citt&#224; di Roma, l&#8217;ufficio</p>")},
                    {"OEBPS/content.opf",
                     "<package><metadata><title>Studio Rossi</title></metadata><manifest>"
                     "<item id=\"a\" href=\"uno.xhtml\" media-type=\"application/xhtml+xml\"/>"
                     "<item id=\"b\" href=\"manca.xhtml\" media-type=\"application/xhtml+xml\"/>"
                     "<item id=\"c\" href=\"due.xhtml\" media-type=\"application/xhtml+xml\"/>"
                     "</manifest><spine><itemref idref=\"a\"/><itemref idref=\"b\"/>"
                     "<itemref idref=\"c\"/></spine></package>"}});
    const std::vector<std::string> documents{
        "lettera.odt", "conti.ods",   "riunione.odp", "lettera.docx", "conti.xlsx",
        "riunione.pptx", "rotto.odt", "lettera.rtf",  "pagina.html",  "lettera.eml",
        "posta.mbox",  "libro.epub"};
    // Kept whole: all but the broken archive and the book with a chapter missing.
    const auto kept = [](const std::string& name) {
        return name != "rotto.odt" && name != "libro.epub";
    };
    // Options are plain functions, which lambdas without captures turn into. Several rows form
    // pairs with the documents: "dieci" as a whole word against "diecimila", "merce entro" with
    // and without NormaliseSpaces against the tab between the words, and one word of "assente
    // euro" being enough with AnyWord.
    const struct {
        const char* Text;
        void (*Options)(TTextMatcher&);
    } searches[] = {
        {"consegna della merce", [](TTextMatcher& m) { m.NormaliseSpaces = true; }},
        {"CONSEGNA", [](TTextMatcher& m) { m.CaseSensitive = true; }},
        {"studio rossi", [](TTextMatcher&) {}},
        {"diecimila", [](TTextMatcher&) {}},
        {"dieci", [](TTextMatcher& m) { m.WholeWordsOnly = true; }},
        {"merce mese", [](TTextMatcher& m) { m.StandardSearch = false, m.AllWords = true; }},
        {"assente euro", [](TTextMatcher& m) { m.StandardSearch = false, m.AnyWord = true; }},
        {"citta di roma, l'ufficio", [](TTextMatcher& m) {
             // Both are needed for "Città   di   Roma": one for the accent, one for the runs of
             // blanks. The straight apostrophe of the search stands against the curly one of the
             // documents.
             m.IgnoreAccents = true;
             m.NormaliseSpaces = true;
         }},
        {"merce entro", [](TTextMatcher& m) { m.NormaliseSpaces = true; }},
        {"merce entro", [](TTextMatcher&) {}},
        {"assente", [](TTextMatcher&) {}},
    };
    const auto read = [&](const std::string& name, const auto& search) {
        const std::string path = docs_.Path(name);
        const TReadableFile file(path);
        TTextMatcher matcher;
        // Options go first, so that the text is prepared under them.
        search.Options(matcher);
        matcher.PrepareSearchText(search.Text);
        return ReadDocumentOfKind(*DocumentKindOf(name), {file, path, matcher, nullptr, true});
    };
    // Found covers the place as well as the snippet, so a hit at the right words but the wrong
    // paragraph does not pass.
    const auto same = [](const TReadResult& a, const TReadResult& b) {
        return a.Outcome == b.Outcome && a.Found == b.Found && a.Title == b.Title &&
               a.Reason == b.Reason;
    };
    test::TestDir cacheFolder;
    int found = 0;
    for (const auto& search : searches) {
        for (const std::string& name : documents) {
            // First without a cache, for the reference. The new cache then lies in the same folder
            // as that of the round before and could still hold this document's entry, so it is
            // cleared: only then is the next read cold.
            SetTextCache(nullptr);
            const TReadResult document = read(name, search);
            SetTextCache(std::make_unique<TTextCache>(cacheFolder.Path("cache"), 1 << 24));
            CurrentTextCache()->Clear();
            const TReadResult cold = read(name, search);
            // Counted between the two reads, so that an entry seen here was made by the cold one
            // and was there for the warm one.
            const std::uint64_t entries = CurrentTextCache()->EntryCount();
            const TReadResult warm = read(name, search);
            const std::string what = name + ", \"" + search.Text + "\"";
            EXPECT_TRUE(same(cold, document))
                << what << ": " << static_cast<int>(cold.Outcome) << " "
                << PlaceLabel(cold.Found.Place) << " \"" << cold.Found.Snippet.Text << "\" / "
                << static_cast<int>(document.Outcome) << " " << PlaceLabel(document.Found.Place)
                << " \"" << document.Found.Snippet.Text << "\"";
            EXPECT_TRUE(same(warm, document)) << what;
            // One entry for a document that is kept, none for the two that are not; those are read
            // from the file again in the warm search and must still agree.
            EXPECT_EQ(entries, kept(name) ? 1u : 0u) << what;
            found += document.Outcome == TSearchOutcome::soFound ? 1 : 0;
        }
    }
    // 11 searches on 12 documents make 132 rounds. Two equal misses also count as the same, so
    // without this minimum of hits the comparison could pass with readers that find nothing.
    EXPECT_GE(found, 40);  // (the table finds what it should)
    SetTextCache(nullptr);
}

// A document whose text is more than an entry may keep is searched as it is
// read, with the same answer, and not kept: its whole text is never held.
TEST_F(DocumentReader, ATextTooLongForAnEntryIsSearchedAsItIsRead) {
    // The same 400 lines twice: as paragraphs of their own for the .odt, and as one block of 25 to
    // 27 bytes a line for the other formats.
    std::string paragraphs;
    std::string words;
    for (int i = 0; i < 400; ++i) {
        paragraphs += "<text:p>riga " + std::to_string(i) + " di un testo lungo</text:p>";
        words += "riga " + std::to_string(i) + " di un testo lungo\n";
    }
    // The words searched for come after all the rest, here and in the other files, so a hit is
    // only reached once the text has outgrown what an entry may keep.
    test::WriteOdt(docs_.Path("lungo.odt"), paragraphs + "<text:p>la parola in fondo</text:p>");
    test::WriteDocx(docs_.Path("lungo.docx"), {words, "la parola in fondo"});
    test::WriteFileBytes(docs_.Path("lungo.html"),
                         "<html><body><pre>" + words + "</pre><p>la parola in fondo</p></body></html>");
    test::WriteFileBytes(docs_.Path("lungo.rtf"), "{\\rtf1 " + words + "\\par la parola in fondo}");
    test::WriteFileBytes(docs_.Path("lunga.mbox"), "From a@b Mon Jan  1 00:00:00 2024\nSubject: s\n\n" +
                                                       words + "la parola in fondo\n");
    // The long text is one chapter and the last words another, so the search has to go on into the
    // next chapter after the limit was passed.
    test::WriteZip(docs_.Path("lungo.epub"),
                   {{"mimetype", "application/epub+zip", true},
                    {"META-INF/container.xml",
                     R"(<container><rootfiles><rootfile full-path="c.opf" )"
                     R"(media-type="application/oebps-package+xml"/></rootfiles></container>)"},
                    {"a.xhtml", "<html><body><p>" + words + "</p></body></html>"},
                    {"b.xhtml", "<html><body><p>la parola in fondo</p></body></html>"},
                    {"c.opf", "<package><manifest>"
                              "<item id=\"a\" href=\"a.xhtml\" media-type=\"application/xhtml+xml\"/>"
                              "<item id=\"b\" href=\"b.xhtml\" media-type=\"application/xhtml+xml\"/>"
                              "</manifest><spine><itemref idref=\"a\"/><itemref idref=\"b\"/>"
                              "</spine></package>"}});
    test::TestDir cacheFolder;
    for (const char* name : {"lungo.odt", "lungo.docx", "lungo.html", "lungo.rtf", "lunga.mbox",
                             "lungo.epub"}) {
        for (const char* text : {"parola in fondo", "assente"}) {
            const std::string path = docs_.Path(name);
            const auto read = [&] {
                const TReadableFile file(path);
                TTextMatcher matcher;
                matcher.PrepareSearchText(text);
                return ReadDocumentOfKind(*DocumentKindOf(name), {file, path, matcher, nullptr, true});
            };
            SetTextCache(nullptr);
            const TReadResult document = read();
            // An entry may keep 4,000 bytes; these texts are about 12,000.
            SetTextCache(std::make_unique<TTextCache>(cacheFolder.Path("cache"), 16000));
            // The 4,000 bytes an entry may have are a quarter of the 16,000 given to the cache; a
            // larger cache here would let the texts be kept and make the count below fail.
            const TReadResult cached = read();
            EXPECT_EQ(cached.Outcome, document.Outcome) << name << " " << text;
            EXPECT_EQ(cached.Found, document.Found) << name << " " << text;
            // No entry after a hit, nor after a miss, where the document was read to its end: a
            // text cut at the limit must not be left behind, or later searches would miss its last
            // words.
            EXPECT_EQ(CurrentTextCache()->EntryCount(), 0u) << name << " " << text;
        }
    }
    SetTextCache(nullptr);
}

}  // namespace
}  // namespace quelvano

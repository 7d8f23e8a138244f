// EPUB books: the package's spine in reading order, each content document
// read as a web page, the book searched as one text; broken and hostile books
// are listed with a reason.
#include "EpubText.h"

#include <gtest/gtest.h>

#include <string>

#include "AsciiText.h"
#include "InstallationSettings.h"
#include "KetivoRicerche.h"
#include "OdfBuilder.h"
#include "RunFoldersFixture.h"

namespace quelvano {
namespace {

// The folder ends in a slash or is empty for the root. An href that starts with a slash drops it,
// and each ".." takes away one folder until none is left. "cap%201.xhtml#inizio" loses its
// fragment and has %20 turned into a blank, while "%zz", no hexadecimal pair, stays as written.
TEST(EpubText, PathsInsideTheArchive) {
    const struct {
        const char* Folder;
        const char* Href;
        const char* Path;
    } cases[] = {
        {"OEBPS/", "text/cap1.xhtml", "OEBPS/text/cap1.xhtml"},
        {"OEBPS/", "cap%201.xhtml#inizio", "OEBPS/cap 1.xhtml"},
        {"OEBPS/text/", "../cap.xhtml", "OEBPS/cap.xhtml"},
        {"", "./a//b.xhtml", "a/b.xhtml"},
        {"OEBPS/", "../../../../etc/passwd", "etc/passwd"},  // never above the root
        {"OEBPS/", "/altro/c.xhtml", "altro/c.xhtml"},
        {"OEBPS/", "%zz.xhtml", "OEBPS/%zz.xhtml"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResolveArchivePath(c.Folder, c.Href), c.Path) << c.Href;
    }
}

TEST(EpubText, TheSpineInReadingOrder) {
    // The first rootfile is of another type, so the package has to be picked by its media type and
    // not by its position.
    EXPECT_EQ(EpubPackagePath(R"(<container><rootfiles>)"
                              R"(<rootfile full-path="altro.xml" media-type="text/plain"/>)"
                              R"(<rootfile full-path="OEBPS/libro.opf" )"
                              R"(media-type="application/oebps-package+xml"/></rootfiles></container>)"),
              "OEBPS/libro.opf");
    EXPECT_EQ(EpubPackagePath("<container/>"), "");
    // The spine names c2, an image, an id the manifest lacks and then c1. Only the two XHTML
    // documents may come out, in that order, although the manifest lists c1 first. Of the two
    // titles the first counts, with its line break and double blanks folded and its ends trimmed.
    const TEpubPackage package = ReadEpubPackage(
        R"(<package xmlns:dc="http://purl.org/dc/elements/1.1/"><metadata>)"
        R"(<dc:title> Il  libro
           della carta </dc:title><dc:title>Secondo</dc:title></metadata><manifest>)"
        R"(<item id="c1" href="testo/uno.xhtml" media-type="application/xhtml+xml"/>)"
        R"(<item id="c2" href="testo/due.xhtml" media-type="application/xhtml+xml"/>)"
        R"(<item id="img" href="foto.jpg" media-type="image/jpeg"/></manifest>)"
        R"(<spine><itemref idref="c2"/><itemref idref="img"/><itemref idref="nessuno"/>)"
        R"(<itemref idref="c1"/></spine></package>)",
        "OEBPS/libro.opf");
    EXPECT_EQ(package.Title, "Il libro della carta");
    // A long title is cut to 1,024 bytes at a whole character, blanks folded.
    std::string words;
    // Each round is 10 bytes and folds to 9, "è" being two of them, so 150 rounds make about 1,350
    // bytes, still well over the limit after folding.
    for (int i = 0; i < 150; ++i) {
        words += "uno  a\tè ";  // blanks before an ASCII letter and before a wider one
    }
    // The folded pattern repeats every 9 bytes, so shifts 0 to 8 move each of its bytes in turn
    // onto the cut.
    for (int shift = 0; shift < 9; ++shift) {  // a blank and a character at every byte
        const TEpubPackage titled = ReadEpubPackage(
            "<package><metadata><title>" + std::string(shift, 'x') + words +
                "</title></metadata></package>",
            "a.opf");
        EXPECT_LE(titled.Title.size(), 1024u) << shift;
        EXPECT_GE(titled.Title.size(), 1018u) << shift;
        EXPECT_EQ(IncompleteUtf8Tail(titled.Title), 0u) << shift;
    }
    EXPECT_EQ(package.Spine,
              (std::vector<std::string>{"OEBPS/testo/due.xhtml", "OEBPS/testo/uno.xhtml"}));
}

// Builds small books on disk and searches them by their path: Page wraps a body, Book packs the
// pages into an archive and returns its path, Search looks for words in it.
class EpubSearch : public test::RunFoldersFixture {
protected:
    // A book with these content documents (name, XHTML) in reading order.
    std::string Book(const std::string& name,
                     const std::vector<std::pair<std::string, std::string>>& chapters,
                     const std::vector<test::ZipEntrySpec>& more = {}) {
        std::string manifest;
        std::string spine;
        // The EPUB format wants the mimetype entry first in the archive, so it goes in ahead of
        // everything else.
        std::vector<test::ZipEntrySpec> entries{
            {"mimetype", "application/epub+zip", true},
            {"META-INF/container.xml",
             R"(<container><rootfiles><rootfile full-path="OEBPS/content.opf" )"
             R"(media-type="application/oebps-package+xml"/></rootfiles></container>)"}};
        for (std::size_t i = 0; i < chapters.size(); ++i) {
            const std::string id = "c" + std::to_string(i);
            manifest += "<item id=\"" + id + "\" href=\"" + chapters[i].first +
                        "\" media-type=\"application/xhtml+xml\"/>";
            spine += "<itemref idref=\"" + id + "\"/>";
            // An empty text leaves the chapter in the manifest and the spine but out of the
            // archive, which is how a test asks for a missing chapter.
            if (!chapters[i].second.empty()) {
                entries.push_back({"OEBPS/" + chapters[i].first, chapters[i].second});
            }
        }
        // The package can be written only once the loop has filled both lists. Its hrefs carry no
        // folder while the entries start with OEBPS/, so a chapter is found only if its path is
        // resolved against the package.
        entries.push_back({"OEBPS/content.opf",
                           "<package><metadata><title>Manuale</title></metadata><manifest>" +
                               manifest + "</manifest><spine>" + spine + "</spine></package>"});
        entries.insert(entries.end(), more.begin(), more.end());
        const std::string path = docs_.Path(name);
        test::WriteZip(path, entries);
        return path;
    }
    static std::string Page(const std::string& body) {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?><html xmlns=\"http://www.w3.org/1999/"
               "xhtml\"><head><title>x</title><style>p{}</style></head><body>" +
               body + "</body></html>";
    }
    std::pair<TSearchOutcome, std::string> Search(const std::string& file, const std::string& text,
                                                  bool accents = false) {
        return SearchFile(file, text, accents, &found_, &title_);
    }

    // SearchFile writes to these through pointers, so a test has to look at them before its next
    // Search.
    TFoundPlace found_;
    std::string title_;
};

TEST_F(EpubSearch, TheBookIsOneTextInReadingOrder) {
    const std::string book =
        Book("manuale.EPUB", {{"cap2.xhtml", Page("<h1>Capitolo due</h1><p>la <em>fornitura"
                                                  "</em>\n di carta&nbsp;riciclata</p>")},
                              {"cap1.xhtml", Page("<p>prima riga</p><p>seconda</p>")}});
    const std::pair<TSearchOutcome, std::string> found{TSearchOutcome::soFound, ""};
    const std::pair<TSearchOutcome, std::string> notFound{TSearchOutcome::soNotFound, ""};
    EXPECT_EQ(Search(book, "fornitura di carta riciclata"), found);
    // The spine's order: the chapter named second in the archive is read first;
    // the content documents' titles, which no reader shows, are no paragraphs.
    EXPECT_EQ(found_.Place, (TMatchPlace{TPlaceKind::Paragraph, 2, {}}));
    EXPECT_EQ(title_, "Manuale");
    EXPECT_EQ(Search(book, "seconda").first, TSearchOutcome::soFound);
    // Two paragraphs from cap2.xhtml, then "prima riga" is 3 and "seconda" is 4: the count runs on
    // from one chapter to the next.
    EXPECT_EQ(found_.Place, (TMatchPlace{TPlaceKind::Paragraph, 4, {}}));
    EXPECT_EQ(Search(book, "p{}"), notFound);
    // The end of a paragraph is no blank, so words on both sides of it are no phrase.
    EXPECT_EQ(Search(book, "riga seconda"), notFound);

    // A chapter the spine names and the archive lacks: the others are read.
    const std::string gap =
        Book("lacuna.epub", {{"manca.xhtml", ""}, {"c.xhtml", Page("<p>la fornitura</p>")}});
    EXPECT_EQ(Search(gap, "fornitura"), found);
    // When nothing is found the gap matters, since the words might stand in the chapter that was
    // not read, so the answer is a failure naming it and not soNotFound.
    EXPECT_EQ(Search(gap, "assente"),
              std::make_pair(TSearchOutcome::soFailed,
                             "Errore nell'estrazione dei dati da: \"" + gap +
                                 "\"  (impossibile leggere \"OEBPS/manca.xhtml\" del libro)"));
}

// The searched word stands in leggimi.txt and in the bytes of testo.epub, yet both must fail: such
// a file is not to be read as a plain archive or a plain text instead.
TEST_F(EpubSearch, WhatIsNoBookIsSaidSo) {
    const std::string zip = docs_.Path("archivio.epub");
    test::WriteZip(zip, {{"leggimi.txt", "fornitura"}});
    const std::string noPackage = docs_.Path("senza-pacchetto.epub");
    test::WriteZip(noPackage,
                   {{"META-INF/container.xml",
                     R"(<container><rootfiles><rootfile full-path="x.opf"/></rootfiles></container>)"}});
    const std::string text = docs_.File("testo.epub", "fornitura");
    // An archive limit of 64 KiB: a chapter that inflates past it is not read.
    TInstallationSettings settings;
    settings.Parse("odf_entry_limit = 65536\n");
    SetInstallationSettings(settings);
    const std::string bomb = Book("bomba.epub", {{"b.xhtml", Page(std::string(200000, 'x'))}});
    const struct {
        std::string File;
        std::string Reason;
    } cases[] = {
        {zip, "non è un libro EPUB (manca META-INF/container.xml)"},
        {noPackage, "non è un libro EPUB (manca il pacchetto del libro)"},
        {text, "non è un archivio ZIP"},
        {bomb, "impossibile leggere \"OEBPS/b.xhtml\" del libro"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Search(c.File, "fornitura"),
                  std::make_pair(TSearchOutcome::soFailed, "Errore nell'estrazione dei dati da: \"" +
                                                               c.File + "\"  (" + c.Reason + ")"))
            << c.File;
    }
}

}  // namespace
}  // namespace quelvano

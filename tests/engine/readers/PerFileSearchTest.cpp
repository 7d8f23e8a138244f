// One document of each kind searched by RicercaPerEstensione: outcomes, error
// texts, the plain-text reader and the PDF conversion with its temporary files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <thread>
#include <tuple>

#include "FullDisk.h"
#include "InstallationSettings.h"
#include "KetivoRicerche.h"
#include "OdfBuilder.h"
#include "PdfBuilder.h"
#include "PdfConversion.h"
#include "RunFoldersFixture.h"
#include "StartupValues.h"
#include "TestDir.h"

namespace quelvano {
namespace {

using test::TestDir;

class PerFileSearch : public test::RunFoldersFixture {
protected:
    TSearchOutcome Search(const std::string& file, const std::string& text,
                          bool wholeWords = false) {
        TRicerche r;
        r.WholeWordsOnly = wholeWords;
        r.PrepareSearchText(text);
        r.RicercaPerEstensione(file);
        lastError_ = r.ErrorMessage;
        EXPECT_TRUE(r.Title.empty());
        return r.Outcome;
    }
    // What is left in the temporary directory.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(temp_.Root())) {
            out.push_back(e.path().filename());
        }
        return out;
    }

    std::string lastError_;
};

// Whether a process whose command line holds text is still there.
bool Running(const std::string& text) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        const std::string line((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

constexpr auto Found = TSearchOutcome::soFound;
constexpr auto NotFound = TSearchOutcome::soNotFound;
constexpr auto Failed = TSearchOutcome::soFailed;

// The bytes of a text in UTF-16, with its byte order mark first.
std::string Utf16(const std::u16string& text, bool bigEndian, bool mark = true) {
    std::string out;
    for (const char16_t unit : (mark ? u"\uFEFF" : u"") + text) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        out += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return out;
}

TEST_F(PerFileSearch, PlainTextLinesAreTestedOneAfterTheOther) {
    const struct {
        const char* Name;
        std::string Content;
        const char* Text;
        bool WholeWords;
        TSearchOutcome Expected;
    } cases[] = {
        {"split word", "alfa be\nta gamma\n", "beta", false, NotFound},
        {"split word across CR", "alfa be\rta gamma", "beta", false, NotFound},
        {"phrase across lines", "alfa be\r\nta gamma", "be ta", false, NotFound},
        {"phrase in a line", "uno\r\nalfa beta gamma\r\n", "ALFA BETA", false, Found},
        {"last word of a line is whole", "catalogo\r\ncat\r\nalog\n", "cat", true, Found},
        {"glued word is not whole", "catalog\n", "cat", true, NotFound},
        {"last line without line end", "uno\ndue", "due", false, Found},
        // A line that is not UTF-8 is read as Windows-1252, line by line.
        {"ISO 8859-1 letter", std::string("perch\xE9\n"), "perché", false, Found},
        {"ISO 8859-1 is no question mark", std::string("caff\xE8 amaro\n"), "caff? amaro", false,
         NotFound},
        {"Windows-1252 euro", std::string("costo 100 \x80\n"), "100 €", false, Found},
        {"UTF-8 and Latin-1 lines", std::string("città\nperch\xE9 citt\xE0\n"), "perché città",
         false, Found},
        {"a byte no encoding explains", std::string("caff\x81 amaro\n"), "caff? amaro", false,
         Found},
        // A byte order mark says UTF-16; the UTF-8 one is no text.
        {"UTF-16 little endian", Utf16(u"prima\r\nla città\r\n", false), "città", false, Found},
        {"UTF-16 big endian", Utf16(u"prima\nla città\n", true), "LA CITTÀ", false, Found},
        {"UTF-16 lines stay apart", Utf16(u"alfa be\nta", false), "beta", false, NotFound},
        {"UTF-16 surrogate pair", Utf16(u"un 😀 qui", true), "😀 qui", false, Found},
        {"UTF-16 lone surrogate and odd byte",
         Utf16(std::u16string(u"a") + char16_t(0xD800) + u"b", false) + "x", "a?b?", false, Found},
        {"UTF-16 whole word at the start", Utf16(u"parola", false), "parola", true, Found},
        {"UTF-16 past the first read", Utf16(std::u16string(40000, u'x') + u"\nla città\n", false),
         "la città", true, Found},
        {"UTF-16 without a byte order mark is bytes", Utf16(u"città", false, false), "città", false,
         NotFound},
        {"UTF-8 byte order mark", "\xEF\xBB\xBFparola uno\n", "parola", true, Found},
        {"empty file", "", "x", false, NotFound},
    };
    for (const auto& c : cases) {
        const std::string file = docs_.File("t.txt", c.Content);
        EXPECT_EQ(Search(file, c.Text, c.WholeWords), c.Expected) << c.Name;
    }
}

TEST_F(PerFileSearch, PlainTextReadsAcrossBlockBoundariesAndPiecesOfLongLines) {
    // A CRLF split between two reads, and a word split between two pieces.
    std::string content(65535, 'x');
    content += "\r\nmarker\n";
    EXPECT_EQ(Search(docs_.File("crlf.txt", content), "marker", true), Found);
    std::string longLine((std::size_t{1} << 20) - 3, 'y');
    longLine += "ago nel pagliaio";
    EXPECT_EQ(Search(docs_.File("long.txt", longLine), "ago nel pagliaio"), Found);
}

// Whole words decided where a chunk ends inside a word: at the 1 MiB pieces
// of a long line and at inline elements of OpenDocument text (a link, a
// number, a field); and characters cut by a piece.
TEST_F(PerFileSearch, WordsAndCharactersAcrossChunkBoundaries) {
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    const auto pad = [](std::size_t n) { return std::string(n, 'y'); };
    const struct {
        const char* Name;
        const char* File;
        std::string Content;  // for .odt: the paragraphs
        const char* Text;
        bool CaseSensitive;
        TSearchOutcome Expected;
    } cases[] = {
        // The first piece ends right after "abc", the next goes on with "x".
        {"glued after a piece", "a.txt", pad(kPiece - 4) + " abcx tail", "abc", false, NotFound},
        {"separated after a piece", "b.txt", pad(kPiece - 4) + " abc tail", "abc", false, Found},
        {"the piece ends the file", "c.txt", pad(kPiece - 4) + " abc", "abc", false, Found},
        // The piece ends inside "abc": the byte before it comes from the first piece.
        {"glued before, over a piece", "d.txt", pad(kPiece - 2) + "abc tail", "abc", false,
         NotFound},
        {"separated before, over a piece", "e.txt", pad(kPiece - 3) + " abc tail", "abc", false,
         Found},
        {"character over a piece", "f.txt", pad(kPiece - 7) + " perché no", "perché", false, Found},
        {"link inside a word", "g.odt", "<text:p>Vedi <text:a>IVA</text:a>TO qui</text:p>", "IVA",
         true, NotFound},
        {"link then a blank", "h.odt", "<text:p>Vedi <text:a>IVA</text:a> qui</text:p>", "IVA",
         true, Found},
        {"link ends the paragraph", "i.odt", "<text:p>Vedi <text:a>IVA</text:a></text:p>", "IVA",
         true, Found},
        {"glued before a link", "j.odt", "<text:p>AL<text:a>IVA</text:a> x</text:p>", "IVA", true,
         NotFound},
        {"field ends the text", "k.odt", "<text:p>x</text:p><text:meta>IVA</text:meta>", "IVA",
         true, Found},
        {"number glued to a word", "l.odt", "<text:p><text:number>IVA</text:number>X</text:p>",
         "IVA", true, NotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string file = docs_.Path(c.File);
        if (std::string_view(c.File).ends_with(".odt")) {
            test::WriteOdt(file, c.Content);
        } else {
            test::WriteFileBytes(file, c.Content);
        }
        TRicerche r;
        r.WholeWordsOnly = std::string_view(c.Name) != "character over a piece";
        r.CaseSensitive = c.CaseSensitive;
        r.PrepareSearchText(c.Text);
        r.RicercaPerEstensione(file);
        EXPECT_EQ(r.Outcome, c.Expected);
    }
}

TEST_F(PerFileSearch, OutcomesAndErrorTextsByExtension) {
    const std::string missing = docs_.Path("missing.txt");
    EXPECT_EQ(Search(missing, "x"), Failed);
    EXPECT_EQ(lastError_,
              "Errore nell'apertura del file: \"" + missing + "\"  (No such file or directory)");

    EXPECT_EQ(Search(docs_.File("NOTE.TXT", "Ciao\n"), "ciao"), Found);
    EXPECT_EQ(lastError_, "");

    const std::string notZip = docs_.File("rotto.odt", "non sono uno zip");
    EXPECT_EQ(Search(notZip, "x"), Failed);
    EXPECT_EQ(lastError_,
              "Errore nell'estrazione dei dati da: \"" + notZip + "\"  (non è un archivio ZIP)");

    const std::string empty = docs_.Path("vuoto.ods");
    test::WriteZip(empty, {{"content.xml", ""}});
    EXPECT_EQ(Search(empty, "x"), NotFound);
    EXPECT_EQ(lastError_, "");

    // A sound archive of styles only has no text: not found, not an error.
    const std::string styles = docs_.Path("solo-stili.ott");
    test::WriteZip(styles, {{"mimetype", "application/vnd.oasis.opendocument.text-template", true},
                            {"styles.xml", "<office:document-styles/>"}});
    EXPECT_EQ(Search(styles, "x"), NotFound);
    EXPECT_EQ(lastError_, "");

    const std::string odt = docs_.Path("Doc.ODT");
    test::WriteOdt(odt, "<text:p>Offerta</text:p>");
    EXPECT_EQ(Search(odt, "offerta"), Found);

    const std::string other = docs_.File("foglio.wps", "x");
    EXPECT_EQ(Search(other, "x"), TSearchOutcome::soUnsupported);
    EXPECT_EQ(lastError_, "File con estensione non gestita per le ricerche: \"" + other + "\"");

    // A FIFO that took a document's place after the listing does not block
    // the reader, nor the converter.
    // Every kind says why.
    for (const char* name : {"pipe.txt", "pipe.odt", "pipe.docx", "pipe.pdf", "pipe.rtf",
                             "pipe.html", "pipe.doc", "pipe.xls", "pipe.csv"}) {
        docs_.Fifo(name);
        EXPECT_EQ(Search(docs_.Path(name), "x"), Failed) << name;
        EXPECT_TRUE(lastError_.ends_with("\"" + docs_.Path(name) + "\"  (non è un file regolare)"))
            << lastError_;
    }
}

// A document deeper in its tree than the longest path the system opens is read
// like any other (the walk lists such documents).
TEST_F(PerFileSearch, DocumentsDeeperThanTheLongestPath) {
    const test::DeepTree deep(docs_.Root(), 200, std::string(30, 'p'));
    const auto bytes = [&](const std::string& name, const auto& write) {
        write(temp_.Path(name));
        const std::string data = test::ReadFileBytes(temp_.Path(name));
        std::filesystem::remove(temp_.Path(name));
        return data;
    };
    std::vector<std::pair<std::string, std::string>> documents = {
        {"nota.txt", "Offerta per la fornitura\n"},
        {"nota.odt",
         bytes("a.odt", [](const std::string& p) {
             test::WriteOdt(p, "<text:p>Offerta per la fornitura</text:p>");
         })},
        {"nota.docx", bytes("a.docx", [](const std::string& p) {
             test::WriteDocx(p, {"Offerta per la fornitura"});
         })}};
    if (!FindPdfToText().empty()) {
        documents.emplace_back("nota.pdf", bytes("a.pdf", [](const std::string& p) {
                                   test::WriteTextPdf(p, {"Offerta per la fornitura"});
                               }));
    }
    for (const auto& [name, data] : documents) {
        const std::string path = deep.File(199, name, data);
        ASSERT_GT(path.size(), std::size_t{PATH_MAX});
        EXPECT_EQ(Search(path, "la fornitura"), Found) << name << ": " << lastError_;
        EXPECT_EQ(Search(path, "la consegna"), NotFound) << name << ": " << lastError_;
    }
}

// With blanks folded, text and PDF text read as their readers see them: runs
// of blanks and tabulations are one blank, and a line end is a blank, so a
// phrase the layout wrapped is found; words never join across a line end.
TEST_F(PerFileSearch, FoldedBlanksInTextAndPdf) {
    const struct {
        const char* Name;
        std::string Content;
        const char* Text;
        bool Fold;
        bool WholeWords;
        TSearchOutcome Expected;
    } cases[] = {
        {"wrapped phrase", "la base unit,\nand formats\n", "base unit, and formats", true, false,
         Found},
        {"wrapped phrase, CR LF and blanks", "base unit,  \r\n   and formats", "unit, and", true,
         false, Found},
        {"wrapped phrase without folding", "base unit,\nand formats\n", "unit, and", false, false,
         NotFound},
        {"no joining across a line end", "alfa be\nta gamma\n", "beta", true, false, NotFound},
        {"blank runs and tabulations", "alfa \t  beta\n", "alfa beta", true, false, Found},
        {"tabulations kept without folding", "alfa\tbeta\n", "alfa beta", false, false, NotFound},
        {"a line end still ends a word", "catalogo\ncat\nalog\n", "cat", true, true, Found},
        {"glued word is not whole", "catalog\n", "cat", true, true, NotFound},
        // The search text is folded the same way.
        {"typed blanks and tabulations", "alfa beta gamma\n", "alfa  \tbeta", true, false, Found},
        {"typed blanks, whole words", "alfa beta gamma\n", "beta   gamma", true, true, Found},
        {"typed blanks without folding", "alfa beta gamma\n", "alfa  beta", false, false, NotFound},
        // No-break spaces are blanks, typographic apostrophes the typed one.
        {"no-break spaces", "costa 100\u00A0€, pag.\u202F3\n", "100 €, pag. 3", true, false,
         Found},
        {"no-break space and blank", "100\u00A0 €\n", "100 €", true, true, Found},
        {"typed no-break space", "100 €\n", "100\u00A0€", true, false, Found},
        {"no-break spaces without folding", "100\u00A0€\n", "100 €", false, false, NotFound},
        {"typographic apostrophes", "l’offerta e l‘altra e lʼultima\n",
         "l'offerta e l'altra e l'ultima", true, false, Found},
        {"after an apostrophe a whole word", "l’offerta\n", "offerta", true, true, Found},
        {"typed typographic apostrophe", "l'offerta\n", "l’offerta", true, false, Found},
        {"apostrophes without folding", "l’offerta\n", "l'offerta", false, false, NotFound},
    };
    for (const auto& c : cases) {
        TRicerche r;
        r.NormaliseSpaces = c.Fold;
        r.WholeWordsOnly = c.WholeWords;
        r.PrepareSearchText(c.Text);
        r.RicercaPerEstensione(docs_.File("caso.txt", c.Content));
        EXPECT_EQ(r.Outcome, c.Expected) << c.Name;
    }
    if (FindPdfToText().empty()) {
        return;
    }
    const std::string pdf = docs_.Path("a capo.pdf");
    test::WriteTextPdf(pdf, {"the base unit,", "and formats     of    data"});
    for (const auto& [text, fold, expected] : {std::tuple{"base unit, and formats", true, Found},
                                               {"formats of data", true, Found},
                                               {"base unit, and formats", false, NotFound}}) {
        TRicerche r;
        r.NormaliseSpaces = fold;
        r.PrepareSearchText(text);
        r.RicercaPerEstensione(pdf);
        EXPECT_EQ(r.Outcome, expected) << text << " " << fold;
    }
}

TEST_F(PerFileSearch, PdfTextIsSearchedAndNothingIsLeftBehind) {
    if (FindPdfToText().empty()) {
        GTEST_SKIP() << "pdftotext is not installed";
    }
    const char* names[] = {"offerta.pdf", "con spazi \"virgolette\" $HOME `touch pwned`.PDF",
                           "'apice'; $(touch pwned2).pdf"};
    for (const char* name : names) {
        const std::string pdf = docs_.Path(name);
        test::WriteTextPdf(pdf, {"Offerta per la fornitura", "alfa be", "ta gamma"});
        EXPECT_EQ(Search(pdf, "la fornitura"), Found) << name;
        EXPECT_EQ(Search(pdf, "beta"), NotFound) << name;
        EXPECT_EQ(Search(pdf, "gamma", true), Found) << name;
    }
    EXPECT_TRUE(Leftovers().empty()) << Leftovers().front();
    EXPECT_FALSE(std::filesystem::exists(temp_.Path("pwned")));
    EXPECT_FALSE(std::filesystem::exists(temp_.Path("pwned2")));
}

TEST_F(PerFileSearch, PdfThatCannotBeConvertedFails) {
    if (FindPdfToText().empty()) {
        GTEST_SKIP() << "pdftotext is not installed";
    }
    const std::string plain = docs_.Path("plain.pdf");
    test::WriteTextPdf(plain, {"segreto"});
    const std::string locked = docs_.Path("protetto.pdf");
    ASSERT_EQ(
        std::system(
            ("qpdf --encrypt utente padrone 256 -- '" + plain + "' '" + locked + "'").c_str()),
        0);
    // The converter's last word says why: a protected document is not a
    // missing one.
    EXPECT_EQ(Search(locked, "segreto"), Failed);
    EXPECT_EQ(lastError_, "Errore nell'apertura del file: \"" + locked +
                              "\"  (protetto da password)");
    const std::string fake = docs_.File("finto.pdf", "non un pdf");
    EXPECT_EQ(Search(fake, "x"), Failed);
    EXPECT_EQ(lastError_, "Errore nell'apertura del file: \"" + fake +
                              "\"  (non è un file PDF)");
    EXPECT_TRUE(Leftovers().empty());

    // A relative path is the document seen from here, not from the folder
    // where the converter runs.
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(docs_.Root());
    EXPECT_EQ(Search("plain.pdf", "segreto"), Found);
    std::filesystem::current_path(here);
}

TEST_F(PerFileSearch, ConverterFailuresSayWhy) {
    const std::string pdf = docs_.File("x.pdf", "%PDF");
    const struct {
        const char* Converter;  // a script standing in for pdftotext; empty: none at all
        const char* Reason;
    } cases[] = {
        {"", "  (pdftotext non trovato)"},
        {"kill -KILL $$\n", "  (conversione interrotta)"},
        {"echo 'Syntax Warning: ignorato' >&2\necho testo\n", ""},  // warnings only
        {"echo '' >&2\nexit 1\n", ""},                              // nothing said
        // Messages without end: only their end is kept.
        {"yes 'Syntax Warning: ripetuto' | head -n 3000000 >&2\necho 'Syntax Error: ultimo' >&2\n"
         "exit 1\n",
         "  (non è un file PDF)"},  // poppler's words, told in Italian
        {"echo 'Out of memory' >&2\nkill -ABRT $$\n", "  (memoria insufficiente)"},
        // Too little room even for its libraries.
        {"echo 'pdftotext: error while loading shared libraries: libc.so.6: failed to map "
         "segment from shared object' >&2\nexit 127\n",
         "  (memoria insufficiente)"},
        // Past the deadline: ended, and what it started with it; one that
        // does not take SIGTERM is killed after the grace.
        {"(exec -a quelvanoattesa sleep 30) &\nwait\n", "  (conversione troppo lunga)"},
        {"trap '' TERM\nwhile :; do sleep 0.1; done\n", "  (conversione troppo lunga)"},
    };
    for (const auto& c : cases) {
        std::string converter = UseConverter(c.Converter, "pdf_timeout = 1\n");
        if (*c.Converter == '\0') {
            std::filesystem::remove(converter);
        }
        const auto start = std::chrono::steady_clock::now();
        const TSearchOutcome outcome = Search(pdf, "testo");
        if (std::string(c.Converter).find("testo") != std::string::npos) {
            EXPECT_EQ(outcome, Found) << c.Converter;
            EXPECT_EQ(lastError_, "");
        } else {
            EXPECT_EQ(outcome, Failed) << c.Converter;
            EXPECT_EQ(lastError_, "Errore nell'apertura del file: \"" + pdf + "\"" + c.Reason);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10))
            << c.Converter;
        EXPECT_TRUE(Leftovers().empty()) << c.Converter;
        // Killed with their group: gone once the kernel has run the kill
        // (on a loaded machine, not always by the time the search returns).
        const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while ((Running(converter) || Running("quelvanoattesa")) &&
               std::chrono::steady_clock::now() < gone) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_FALSE(Running(converter) || Running("quelvanoattesa")) << c.Converter;
    }
}

TEST_F(PerFileSearch, TheConverterRunsUnderTheMemoryLimit) {
    // What the converter sees once it runs (the limit is set as it starts).
    UseConverter("sleep 0.2\necho \"limite $(ulimit -v)\" >&2\nexit 1\n",
                 "pdf_memory_limit = 1073741824\n");
    const std::string pdf = docs_.File("x.pdf", "%PDF");
    EXPECT_EQ(Search(pdf, "testo"), Failed);
    EXPECT_EQ(lastError_, "Errore nell'apertura del file: \"" + pdf + "\"  (limite 1048576)");
}

TEST_F(PerFileSearch, AFullTemporaryDiskCutsNoText) {
    if (FindPdfToText().empty()) {
        GTEST_SKIP() << "pdftotext is not installed";
    }
    test::FullDisk disk(temp_.Path("piccolo"));
    if (!disk.Available()) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    std::vector<std::vector<std::string>> pages(200, {"una pagina come le altre, piena di parole"});
    pages.back().push_back("ultimaparola");
    const std::string pdf = docs_.Path("lungo.pdf");
    test::WritePagedPdf(pdf, pages);
    TStartupValues values = StartupValues();
    values.TempDirectory = disk.Root() + "/";
    SetStartupValues(values);
    disk.Fill();
    EXPECT_EQ(Search(pdf, "ultimaparola"), Found) << lastError_;
    EXPECT_EQ(disk.Names(), std::vector<std::string>{});
}

}  // namespace
}  // namespace quelvano

// Word and Excel 97-2003 files: told apart by what they hold, read through
// catdoc and xls2csv with the converters' cache and policy, and found as the
// same documents in OpenDocument form are.
#include "Office97.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>

#include "BuildPaths.h"
#include "KetivoRicerche.h"
#include "OdfBuilder.h"
#include "TextCache.h"
#include "RunFoldersFixture.h"
#include "TestDir.h"

namespace quelvano {
namespace {

// StoredFormatOf gets the first bytes and no file name, so the name plays no part in its answer.
// The compound file signature counts only when it is complete: the three-byte head at the end of
// the table is Other. RTF is known behind a UTF-8 byte order mark, and HTML behind blank lines or
// an XML declaration, but an XML declaration followed by another root, such as Workbook, stays
// Other.
TEST(Office97, WhatAFileHoldsIsToldByItsFirstBytes) {
    const struct {
        // A std::string with its length given where needed: the first head ends in two NUL bytes,
        // which a plain literal would lose.
        std::string Head;
        TStoredFormat Format;
    } cases[] = {
        {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0", 10), TStoredFormat::CompoundFile},
        {"{\\rtf1\\ansi testo}", TStoredFormat::Rtf},
        {"\xEF\xBB\xBF{\\rtf1 testo}", TStoredFormat::Rtf},
        {"<html xmlns:o=\"urn:schemas-microsoft-com:office:office\">", TStoredFormat::Html},
        {"\r\n  <!DOCTYPE HTML PUBLIC>", TStoredFormat::Html},
        {"<?xml version=\"1.0\"?>\n<html>", TStoredFormat::Html},
        {"<?xml version=\"1.0\"?><Workbook>", TStoredFormat::Other},
        {"PK\x03\x04", TStoredFormat::Zip},
        {"ciao mondo", TStoredFormat::Other},
        {"", TStoredFormat::Other},
        {"\xD0\xCF\x11", TStoredFormat::Other},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StoredFormatOf(c.Head), c.Format) << c.Head;
    }
}

// The words around the known phrase may differ: an encrypted file gives the same reason with or
// without the square brackets and the key, and the path before "is not OLE file" does not matter.
// The reasons are the texts that a failed search shows in brackets.
TEST(Office97, TheConvertersLastWordsAsTheUserReadsThem) {
    const struct {
        const char* Said;
        const char* Reason;
    } cases[] = {
        {"[File is encrypted. Encryption key = 00000034]", "documento protetto"},
        {"File is encrypted", "documento protetto"},
        {"Broken OLE file. Try using -b switch", "documento danneggiato"},
        {"Bad BBD entry!", "documento danneggiato"},
        {"/dev/stdin is not OLE file or Error", "formato non riconosciuto"},
        {"Looks like ZIP archive or Office 2007 or later. Not supported", "formato non riconosciuto"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Office97Reason(c.Said), c.Reason) << c.Said;
    }
}

// Fixture for searches that go through SearchFile. Successive searches in a test hand over the
// same found_ and title_, so a check of the place or the title has to come before the next search.
class Office97Search : public test::RunFoldersFixture {
protected:
    static std::string Data(const std::string& name) {
        return std::string(test::kTestDataFolder) + "/office97/" + name;
    }
    // An empty Program means that no converter was found. Both are asked for together, because the
    // tests that call this mix .doc and .xls files and skip when one of the two is absent.
    static bool ConvertersThere() {
        return !Office97Command(".doc").Program.empty() && !Office97Command(".xls").Program.empty();
    }
    // The outcome and error text of a search for text in file, with folded
    // blanks and accents as said; found gets the place.
    std::pair<TSearchOutcome, std::string> Search(const std::string& file, const std::string& text,
                                                  bool accents = false, bool foldBlanks = false) {
        return SearchFile(file, text, accents, &found_, &title_, foldBlanks);
    }
    // The same bytes under another name, so that a test can change the extension, for instance to
    // .XLS, while the content stays as it was.
    std::string Copy(const std::string& from, const std::string& to) {
        return docs_.File(to, test::ReadFileBytes(Data(from)));
    }

    TFoundPlace found_;
    std::string title_;
};

// Each phrase is sought in both forms of the document. The results must agree as whole pairs,
// outcome and error text, and the outcome must also be the one in the table; otherwise two readers
// with the same mistake would pass.
TEST_F(Office97Search, TheSamePhrasesAreFoundInTheOpenDocumentAndThe97Forms) {
    if (!ConvertersThere()) {
        GTEST_SKIP() << "catdoc or xls2csv not installed";
    }
    const struct {
        const char* Odf;
        const char* Office97;
        const char* Phrase;
        // False also for words that do stand in the document but in different cells, rows or
        // sheets: "bianca" ends one cell and "quaranta" begins another, so "bianca quaranta" must
        // not be found.
        bool Found;
    } cases[] = {
        {"lettera.odt", "lettera.doc", "Offerta per la fornitura", true},
        {"lettera.odt", "lettera.doc", "la fornitura di carta riciclata", true},
        {"lettera.odt", "lettera.doc", "arriverà entro venerdì", true},
        {"lettera.odt", "lettera.doc", "1.250,00 € più IVA", true},
        {"lettera.odt", "lettera.doc", "Risme di carta A4 bianca", true},
        {"lettera.odt", "lettera.doc", "quaranta scatole", true},
        {"lettera.odt", "lettera.doc", "ritiro degli imballaggi", true},
        {"lettera.odt", "lettera.doc", "l’ufficio acquisti “Verità”", true},
        {"lettera.odt", "lettera.doc", "Studio Rossi, Città di Castello", true},  // the header
        {"lettera.odt", "lettera.doc", "valido fino al 31 dicembre", true},      // the note
        {"lettera.odt", "lettera.doc", "bianca quaranta", false},  // two cells
        {"lettera.odt", "lettera.doc", "fornitura di penne", false},
        // catdoc writes the emoji as CESU-8: the accents of its line stay.
        {"emoji.odt", "emoji.doc", "Il caffè 😀 della città è buono", true},
        {"emoji.odt", "emoji.doc", "perché no", true},
        {"listino.ods", "listino.xls", "Carta riciclata A4", true},
        {"listino.ods", "listino.xls", "Penne a sfera blu", true},
        {"listino.ods", "listino.xls", "Cartiera di Città di Castello", true},
        {"listino.ods", "listino.xls", "consegna in tre giorni", true},
        {"listino.ods", "listino.xls", "A4 4.5", false},  // two cells
        {"listino.ods", "listino.xls", "Articolo Prezzo", false},
        {"listino.ods", "listino.xls", "12 Cartiera", false},  // two rows, two sheets
        {"listino.ods", "listino.xls", "Prezzi", false},   // a sheet's name is no cell
        {"listino.ods", "listino.xls", "matite", false},
    };
    // With blanks folded too: cells and paragraphs stay apart in every kind.
    for (const bool fold : {false, true}) {
        for (const auto& c : cases) {
            const auto odf = Search(Data(c.Odf), c.Phrase, false, fold);
            const auto office97 = Search(Data(c.Office97), c.Phrase, false, fold);
            EXPECT_EQ(office97, odf) << c.Office97 << ": " << c.Phrase << (fold ? " (folded)" : "");
            EXPECT_EQ(office97.first,
                      c.Found ? TSearchOutcome::soFound : TSearchOutcome::soNotFound)
                << c.Office97 << ": " << c.Phrase << (fold ? " (folded)" : "");
        }
    }
    EXPECT_EQ(Search(Data("lettera.doc"), "VENERDI PROSSIMO", true).first,
              TSearchOutcome::soFound);
    // A text document is placed by its paragraph's number, with no name. A workbook's matches
    // below have number 0 and the sheet's name instead, so a wrong pairing of names and sheets
    // would show there.
    EXPECT_EQ(found_.Place, (TMatchPlace{TPlaceKind::Paragraph, 2, {}}));
    EXPECT_EQ(found_.Snippet.Occurrence(), "venerdì prossimo");
    EXPECT_EQ(Search(Data("listino.xls"), "tre giorni").first, TSearchOutcome::soFound);
    EXPECT_EQ(found_.Place, (TMatchPlace{TPlaceKind::Sheet, 0, "Fornitori"}));
    EXPECT_EQ(Search(Data("listino.xls"), "Carta riciclata").first, TSearchOutcome::soFound);
    EXPECT_EQ(found_.Place, (TMatchPlace{TPlaceKind::Sheet, 0, "Prezzi"}));
}

// The names of a workbook's sheets from the records of its workbook stream,
// in the order xls2csv writes the sheets (worksheets only).
TEST(Office97, TheSheetsNamesFromTheWorkbooksRecords) {
    // A record is its type in two bytes, the length of its data in two bytes, both low byte first,
    // and then the data. The sheet record for "Costi" has 13 bytes of data, so it begins 85 00 0D
    // 00.
    const auto record = [](std::uint16_t type, const std::string& data) {
        std::string r;
        r.push_back(static_cast<char>(type & 0xFF));
        r.push_back(static_cast<char>(type >> 8));
        r.push_back(static_cast<char>(data.size() & 0xFF));
        r.push_back(static_cast<char>(data.size() >> 8));
        return r + data;
    };
    // Eight bytes come before the name: four zeros, the visibility, the kind, the count and the
    // width flag. "Costi" therefore makes 8 + 5 = 13 bytes of data.
    const auto sheet = [&](char kind, const std::string& name, bool wide) {
        std::string data(4, '\0');
        data += '\0';   // visible
        data += kind;   // 0 worksheet, 2 chart
        // The count is in characters, not bytes: the ten bytes of the wide "Città" are counted as
        // 5.
        data += static_cast<char>(wide ? name.size() / 2 : name.size());
        data += wide ? '\1' : '\0';
        return record(0x0085, data + name);
    };
    const std::string bof = record(0x0809, std::string(16, '\0'));
    const std::string eof = record(0x000A, "");
    // The chart sits between two worksheets and one more sheet follows the end record; neither may
    // appear among the names. The wide name needs its length given, as each second byte of it is
    // NUL.
    const std::string stream = bof + sheet(0, "Costi", false) + sheet(2, "Grafico", false) +
                               sheet(0, std::string("C\0i\0t\0t\0\xE0\0", 10), true) +
                               sheet(0, "2", false) + eof + sheet(0, "dopo la fine", false);
    // Leaving out the chart keeps the list in step with the sheets that the converter writes: with
    // "Grafico" in it, "Città" would be taken for the third sheet instead of the second. The
    // 16-bit name comes back as UTF-8.
    EXPECT_EQ(WorksheetNames(stream), (std::vector<std::string>{"Costi", "Città", "2"}));
    EXPECT_TRUE(WorksheetNames("").empty());
    EXPECT_TRUE(WorksheetNames(bof + record(0x0085, "\0\0")).empty());  // a record cut short
    // Nine bytes are the four of the record's header and five of its data, while the header still
    // announces 13. The reader must stop there and not read past the end.
    EXPECT_EQ(WorksheetNames(bof + sheet(0, "Rotto", false).substr(0, 9)), std::vector<std::string>{});
    // A name that says 16 bits a character and holds one byte each.
    std::string lying = sheet(0, "Falso", false);
    // Four bytes of header, then the eighth byte of the data, which is the width flag. Five
    // characters would now take ten bytes, but only five follow.
    lying[4 + 7] = '\1';
    EXPECT_TRUE(WorksheetNames(bof + lying).empty());
}

// A file that cannot be read gives soFailed and one line with its path and the reason in brackets.
// The table covers protected, cut, foreign and absent files, and an extension in capitals.
TEST_F(Office97Search, WhatCannotBeReadIsSaidSo) {
    if (!ConvertersThere()) {
        GTEST_SKIP() << "catdoc or xls2csv not installed";
    }
    const std::string doc = test::ReadFileBytes(Data("lettera.doc"));
    const std::string xls = test::ReadFileBytes(Data("listino.xls"));
    // The files are written while the table is built, except the last: Path only names a file, so
    // assente.doc does not exist and the system's own error text is the reason. The files cut at
    // 3000 bytes keep their compound file signature, and the reason then differs between the .doc
    // and the .xls.
    const struct {
        std::string File;
        const char* Reason;
    } cases[] = {
        {Copy("lettera-protetta.doc", "protetta.doc"), "documento protetto"},
        {Copy("listino-protetto.xls", "protetto.XLS"), "documento protetto"},
        {docs_.File("troncata.doc", doc.substr(0, 3000)), "documento danneggiato"},
        {docs_.File("troncato.xls", xls.substr(0, 3000)), "formato non riconosciuto"},
        {docs_.File("testo.doc", "solo testo"), "formato non riconosciuto"},
        {docs_.File("nuovo.xls", "PK\x03\x04 un archivio"), "non è un archivio ZIP"},
        {docs_.Path("assente.doc"), "No such file or directory"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Search(c.File, "carta"),
                  std::make_pair(TSearchOutcome::soFailed, "Errore nell'apertura del file: \"" +
                                                               c.File + "\"  (" + c.Reason + ")"))
            << c.File;
    }
    // Word and Excel saved RTF and web pages under these names too.
    const std::string rtf = docs_.File("lettera-rtf.doc", "{\\rtf1 la fornitura\\par di carta}");
    // The \par splits the text in two, and "fornitura" is in the first part; paragraphs are
    // counted from 1.
    EXPECT_EQ(Search(rtf, "fornitura").first, TSearchOutcome::soFound);
    EXPECT_EQ(found_.Place, (TMatchPlace{TPlaceKind::Paragraph, 1, {}}));
    const std::string page =
        docs_.File("foglio.xls", "<html><head><title>Listino</title></head><body><table><tr>"
                                 "<td>carta riciclata</td><td>4,50</td></tr></table>");
    EXPECT_EQ(Search(page, "carta riciclata").first, TSearchOutcome::soFound);
    // The title comes from the page's title element, which shows that the .xls was read as HTML.
    // The next search shows that two td cells do not join.
    EXPECT_EQ(title_, "Listino");
    EXPECT_EQ(Search(page, "riciclata 4,50").first, TSearchOutcome::soNotFound);
}

TEST_F(Office97Search, TheConvertersTextIsKeptLikeAPdfs) {
    // A converter that counts its runs, says a compound file that is not a
    // document is none with a success status (as xls2csv does), and writes
    // two cells for the others.
    const std::string log = docs_.Path("runs");
    // The script takes its fourth argument as the file to read, so it depends on the order of the
    // arguments in the command line for catdoc. The tab it prints between "carta" and "riciclata"
    // is what keeps the two words apart in the searches below.
    const std::string converter = docs_.File(
        "bin/catdoc", "#!/bin/bash\necho run >> '" + log +
                          "'\nif grep -q vuoto \"$4\"; then echo \"$4 is not OLE file or Error\" >&2; "
                          "exit 0; fi\nprintf 'la carta\\triciclata\\n'\n");
    ::chmod(converter.c_str(), 0700);
    SetInstallationSettings(Settings("catdoc_path = " + converter + "\n"));
    SetTextCache(std::make_unique<TTextCache>(temp_.Path("cache"), 1 << 20));
    // The signature makes both files compound files, which are the ones handed to the converter.
    const std::string magic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    const std::string good = docs_.File("buono.doc", magic + "testo");
    const std::string empty = docs_.File("vuoto.doc", magic + "vuoto");
    // The script adds one line to the log at each run, so the number of line ends is the number of
    // runs.
    const auto runs = [&] {
        const std::string text = test::ReadFileBytes(log);
        return std::count(text.begin(), text.end(), '\n');
    };
    // The first round searches one file twice and the other once, yet there are only two runs. The
    // second round must leave the count at 2, which needs the failure of vuoto.doc to be kept as
    // well as the text of buono.doc.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Search(good, "carta").first, TSearchOutcome::soFound);
        EXPECT_EQ(found_.Place, (TMatchPlace{TPlaceKind::Paragraph, 1, {}}));
        EXPECT_EQ(Search(good, "carta riciclata").first, TSearchOutcome::soNotFound);
        EXPECT_EQ(Search(empty, "carta").second,
                  "Errore nell'apertura del file: \"" + empty + "\"  (formato non riconosciuto)");
        EXPECT_EQ(runs(), 2) << "round " << round;  // once each, then from the cache
    }
    // The cache is shared by the whole program and this one lies in the test's own folder, so it
    // is taken away before the test ends.
    SetTextCache(nullptr);
}

}  // namespace
}  // namespace quelvano

/*
 * Checks the way from a found document to what the user exports: the row is split into six cells,
 * and rows of cells become CSV text or a framed text table. Both exports take a list of column
 * indexes, so a cell can be present in the rows and still be left out of the output. The CSV test
 * also covers the quoting of single fields and the name of the exported file.
 */
#include "ResultsTable.h"

#include <gtest/gtest.h>

namespace quelvano {
namespace {

// The path is cut at its last slash, and a file in the root keeps "/" as its directory. The
// extension follows the last dot, keeps its case, and is empty when the only dot begins the name.
// A backslash is an ordinary character.
TEST(ResultsTable, CellsFromTheFoundDocument) {
    struct Case {
        std::string Path, Directory, Name, Extension;
    } cases[] = {
        {"/srv/doc/offerta.odt", "/srv/doc", "offerta.odt", "odt"},
        {"/manuale.PDF", "/", "manuale.PDF", "PDF"},
        {"/home/anna/.bashrc", "/home/anna", ".bashrc", ""},
        {"/d/LEGGIMI", "/d", "LEGGIMI", ""},
        {"/d/archivio.tar.gz", "/d", "archivio.tar.gz", "gz"},
        {"/d/a\\b.odt", "/d", "a\\b.odt", "odt"},
        {"docs/a.txt", "docs", "a.txt", "txt"},
    };
    for (const Case& c : cases) {
        const auto cells = ResultRowCells({.FileName = c.Path,
                                           .LastModified = "01/02/2026 10:11:12",
                                           .SizeText = "1.234",
                                           .Title = "Titolo"});
        EXPECT_EQ(cells[0], c.Directory) << c.Path;
        EXPECT_EQ(cells[1], c.Name) << c.Path;
        EXPECT_EQ(cells[2], c.Extension) << c.Path;
        EXPECT_EQ(cells[3], "01/02/2026 10:11:12");
        EXPECT_EQ(cells[4], "1.234");
        EXPECT_EQ(cells[5], "Titolo");
    }
}

TEST(ResultsTable, CsvQuotesWhatNeedsIt) {
    // Blanks, semicolons, quotes and control characters call for quotes, and inner quotes are
    // doubled. The apostrophe goes inside the quotes and depends on the first character only, so
    // "a=b+c.txt" is left alone.
    const std::pair<const char*, const char*> cases[] = {
        {"/srv/docs", "/srv/docs"},
        {"/home/anna/Documenti di lavoro", "\"/home/anna/Documenti di lavoro\""},
        {"nota\"a\".odt", "\"nota\"\"a\"\".odt\""},
        {"a;b", "\"a;b\""},
        {"tab\there", "\"tab\there\""},
        {"riga\nnuova", "\"riga\nnuova\""},
        {"\x01", "\"\x01\""},
        {"perch\xC3\xA9", "perch\xC3\xA9"},
        {"", ""},
        // What a spreadsheet would take for a formula begins with an apostrophe.
        {"=1+1.txt", "'=1+1.txt"},
        {"=HYPERLINK(\"http:\"&CHAR(47)).txt", "\"'=HYPERLINK(\"\"http:\"\"&CHAR(47)).txt\""},
        {"+39 numeri.odt", "\"'+39 numeri.odt\""},
        {"-bozza.txt", "'-bozza.txt"},
        {"@SUM(A1).txt", "'@SUM(A1).txt"},
        {"\tnome.txt", "\"'\tnome.txt\""},
        {"\rnome.txt", "\"'\rnome.txt\""},
        {"a=b+c.txt", "a=b+c.txt"},
    };
    for (const auto& [text, field] : cases) {
        EXPECT_EQ(CsvField(text), field) << text;
    }
    std::vector<std::string> titles;
    for (const TResultColumn& c : ResultColumns()) {
        titles.push_back(c.Title);
    }
    const std::vector<std::vector<std::string>> rows = {
        {"/srv/docs", "a.odt", "odt", "01/02/2026 10:11:12", "1.234", "titolo nascosto"},
        {"/srv/x y", "", "", "02/02/2026 10:11:12", "0", ""},
    };
    // Column 5 is not among the chosen ones, so "titolo nascosto" must not appear. Empty cells
    // leave nothing between their semicolons, and the last row ends with a line feed too.
    EXPECT_EQ(CsvText(titles, rows, {0, 1, 2, 3, 4}),
              "\"Directory di appartenenza\";\"Nome del documento\";Tipo;\"Ultima modifica\";"
              "Dimensione\n"
              "/srv/docs;a.odt;odt;\"01/02/2026 10:11:12\";1.234\n"
              "\"/srv/x y\";;;\"02/02/2026 10:11:12\";0\n");
    // An empty second name still leaves its underscore, so the shape of the name does not change.
    EXPECT_EQ(CsvFileName("quelvano", "ANNA"), "EsitoRicerca_quelvano_ANNA.csv");
    EXPECT_EQ(CsvFileName("quelvano", ""), "EsitoRicerca_quelvano_.csv");
}

TEST(ResultsTable, TextTablePadsByCharactersAndAlignsPerColumn) {
    // Titles A (left) and B (right), one row: every line 11 characters.
    EXPECT_EQ(TextTableLines({"A", "B", "hidden"}, {{"xyz", "7", "zz"}}, {0, 1}, {0, 1}),
              (std::vector<std::string>{" --------- ", "| A   | B |", " --------- ", "| xyz | 7 |",
                                        " --------- "}));
    // A hidden last column adds nothing; accented letters count once; a line
    // feed shows as " - "; centring puts the odd blank after.
    const auto lines =
        TextTableLines({"Nome", "Dim", "T"}, {{"perch\xC3\xA9", "1.234", "x"}, {"a\nb", "5", "y"}},
                       {0, 1}, {2, 1});
    // The widths are 6 and 5, from "perché" (7 bytes but 6 characters) and "1.234". "Nome" gets
    // one blank on each side, while "a - b" has a single blank to place and gets it after. With
    // borders each line is 18 characters.
    EXPECT_EQ(lines, (std::vector<std::string>{" ---------------- ", "|  Nome  |   Dim |",
                                               " ---------------- ", "| perch\xC3\xA9 | 1.234 |",
                                               "| a - b  |     5 |", " ---------------- "}));
}

}  // namespace
}  // namespace quelvano

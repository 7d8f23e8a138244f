// The table of found documents as the user sees and exports it: its columns,
// the cells of one found document, the CSV file and the plain-text table.
// The window and quelvano-search share it, so their exports are the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "SearchRecords.h"

namespace quelvano {

// Width code ("*N" pixels, "N" per cent of what is left, "0" hidden),
// alignment (0 left, 1 right, 2 centre) and sort kind of each column.
struct TResultColumn {
    const char* Title;
    const char* WidthCode;
    int Alignment;
    int SortKind;
};
// The last four are hidden: the document title and where the text was found
// (the place as PlaceCode writes it, the words around it, and where the
// occurrence lies in those words as "start length" in bytes), shown by the
// row's hint and the strip under the grid; the exports leave them out.
inline constexpr std::size_t kResultColumnCount = 9;
inline constexpr int kTitleColumn = 5;
inline constexpr int kPlaceColumn = 6;
inline constexpr int kContextColumn = 7;
inline constexpr int kOccurrenceColumn = 8;
const std::array<TResultColumn, kResultColumnCount>& ResultColumns();

// The cells of a found document: directory ("/" for a file in the root),
// name, extension (none for ".bashrc"), date, size, title, place ("p12"),
// context ("…le parole intorno…"), occurrence ("1 6"). Only "/" separates: on
// Linux a backslash is a character of a name.
std::array<std::string, kResultColumnCount> ResultRowCells(const TResultRow& row);

// The place of a row.
TMatchPlace ResultRowPlace(const std::vector<std::string>& cells);
// Where a row's text was found, for the strip under the grid: the place's
// label ("Pagina 12") and its words around the occurrence (views into the
// cells; all empty when the row has none).
struct TRowWhere {
    std::string Label;
    std::string_view Before;
    std::string_view Occurrence;
    std::string_view After;
};
TRowWhere ResultRowWhere(const std::vector<std::string>& cells);
// The page a PDF document's row was found on (0: not a PDF, or no page).
std::uint64_t ResultRowPdfPage(const std::vector<std::string>& cells);
// The hint of a row from its cells: the title, then "Pagina 12: …le parole
// intorno…", each on a line of its own when there.
std::string ResultRowHint(const std::vector<std::string>& cells);

// One CSV field: in double quotes (inner ones doubled) when it holds a byte
// of 32 or less, a double quote or a ";"; after an apostrophe when it begins
// with what a spreadsheet takes for a formula ("=", "+", "-", "@", a
// tabulation or a carriage return).
std::string CsvField(std::string_view text);
// The title line, then one line per row, of the given columns in that order;
// fields separated by ";", every line ended by a line feed.
std::string CsvText(const std::vector<std::string>& titles,
                    const std::vector<std::vector<std::string>>& rows,
                    const std::vector<int>& columns);
// "EsitoRicerca_<program>_<LOGIN>.csv".
std::string CsvFileName(const std::string& programName, const std::string& loginUpper);

// The rows as a text table of the given columns: a separator line, the title
// row, a separator, the data rows, a closing separator. Cells are padded to the
// widest text of their column, counted in characters, line feeds shown as
// " - "; alignments per column as above.
std::vector<std::string> TextTableLines(const std::vector<std::string>& titles,
                                        const std::vector<std::vector<std::string>>& rows,
                                        const std::vector<int>& columns,
                                        const std::vector<int>& alignments);

}  // namespace quelvano

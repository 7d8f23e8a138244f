/*
 * Turns one found document into the cells of a grid row, reads place, occurrence and page back out
 * of such a row, and writes rows as CSV or as a text table. ResultRowCells writes the hidden cells
 * that the other ResultRow functions read, so the place code and the "start length" text have to
 * change on both sides together. The two exports take their column numbers from the caller. A row
 * shorter than a column number gives an empty cell instead of a read past its end.
 */
#include "ResultsTable.h"

#include "DocumentKinds.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace quelvano {

namespace {

// Characters (code points) of a cell as the table shows it: a stray byte
// counts as one, a line feed as the three of " - ".
std::size_t ShownWidth(std::string_view text) {
    std::size_t width = 0;
    for (const char c : text) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and add nothing: "è" is two bytes
        // and counts 1.
        width += c == '\n' ? 3 : (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return width;
}

// Has to write a line feed as the same three characters that ShownWidth counts, or the padding in
// TextTableLines goes wrong.
void AppendOnOneLine(std::string& out, std::string_view text) {
    for (const char c : text) {
        if (c == '\n') {
            out += " - ";
        } else {
            out.push_back(c);
        }
    }
}

}  // namespace

const std::array<TResultColumn, kResultColumnCount>& ResultColumns() {
    // The order is that of the cells ResultRowCells returns and of the column constants in the
    // header; moving an entry means moving it in all three. The last number is a TSortKind: 2
    // sorts the date column as dates, 1 the size as numbers.
    static const std::array<TResultColumn, kResultColumnCount> columns = {{
        {"Directory di appartenenza", "65", 0, 0},
        {"Nome del documento", "35", 0, 0},
        {"Tipo", "*60", 0, 0},
        {"Ultima modifica", "*140", 1, 2},
        {"Dimensione", "*100", 1, 1},
        {"Titolo Doc", "0", 0, 0},
        {"Luogo", "0", 0, 0},
        {"Contesto", "0", 0, 0},
        {"Occorrenza", "0", 0, 0},
    }};
    return columns;
}

std::array<std::string, kResultColumnCount> ResultRowCells(const TResultRow& row) {
    // A member of an archive is listed in the archive's folder, named after
    // the archive and its name there ("tender.zip//offer/price.pdf").
    const std::string& path = row.FileName;
    // "/home/a/b.txt" splits into "/home/a" and "b.txt". For "/b.txt" the part before the slash is
    // empty, which would look like a path without a directory.
    const std::size_t separator = path.rfind('/');
    std::string directory, name;
    if (separator == std::string::npos) {
        name = path;
    } else {
        directory = path.substr(0, separator);
        name = path.substr(separator + 1);
        if (directory.empty()) {
            directory.assign(1, '/');  // a file in the root
        }
    }
    if (!row.Member.empty()) {
        name = MemberPath(name, row.Member);
    }
    std::string extension;
    // The name may hold slashes when it is an archive member's. In "tender.zip//offer/README" the
    // last dot belongs to the archive and a slash follows it, so the member has no extension.
    if (const std::size_t dot = name.rfind('.');
        dot != std::string::npos && dot != 0 && name.find('/', dot) == std::string::npos) {
        extension = name.substr(dot + 1);
    }
    const TSnippet& snippet = row.Found.Snippet;
    std::string context;
    std::string occurrence;
    if (!snippet.Text.empty()) {
        const std::string_view ellipsis = "…";
        context = std::string(snippet.CutBefore ? ellipsis : "") + snippet.Text +
                  std::string(snippet.CutAfter ? ellipsis : "");
        // The start counts bytes of the finished cell, so a leading ellipsis moves it on: Start 5
        // and Length 6 become "8 6" when the snippet is cut before, the ellipsis being three bytes
        // in UTF-8.
        occurrence = std::to_string(snippet.Start + (snippet.CutBefore ? ellipsis.size() : 0)) +
                     " " + std::to_string(snippet.Length);
    }
    return {directory,
            name,
            extension,
            row.LastModified,
            row.SizeText,
            row.Title,
            PlaceCode(row.Found.Place),
            std::move(context),
            std::move(occurrence)};
}

namespace {

// A negative column becomes a huge unsigned number and fails the same test as one past the end.
// The view points into the cells.
std::string_view CellOf(const std::vector<std::string>& cells, int column) {
    return static_cast<std::size_t>(column) < cells.size() ? cells[static_cast<std::size_t>(column)]
                                                           : std::string_view();
}

// The occurrence's bytes in the context cell: [start, start + length), or
// nothing when the cell says nothing that fits.
std::pair<std::size_t, std::size_t> OccurrenceIn(std::string_view context,
                                                 std::string_view occurrence) {
    std::size_t start = 0;
    std::size_t length = 0;
    // Copied to a string because sscanf needs a closing zero, which a view does not promise. The
    // start is tested first, so that the subtraction after it cannot wrap below 0.
    if (std::sscanf(std::string(occurrence).c_str(), "%zu %zu", &start, &length) != 2 ||
        start > context.size() || length > context.size() - start) {
        // An empty range at the end: ResultRowWhere then puts the whole context in Before and
        // leaves the other two empty.
        return {context.size(), 0};
    }
    return {start, length};
}

}  // namespace

TMatchPlace ResultRowPlace(const std::vector<std::string>& cells) {
    return ParsePlaceCode(CellOf(cells, kPlaceColumn));
}

// The three views last only as long as the cells stay alive and unchanged; the label is a string
// of its own.
TRowWhere ResultRowWhere(const std::vector<std::string>& cells) {
    const std::string_view context = CellOf(cells, kContextColumn);
    const auto [start, length] = OccurrenceIn(context, CellOf(cells, kOccurrenceColumn));
    return {PlaceLabel(ResultRowPlace(cells)), context.substr(0, start),
            context.substr(start, length), context.substr(start + length)};
}

std::uint64_t ResultRowPdfPage(const std::vector<std::string>& cells) {
    // Column 1 is the document's name, from which the kind is found.
    const TDocumentKind* kind = DocumentKindOf(CellOf(cells, 1));
    const TMatchPlace place = ResultRowPlace(cells);
    return kind != nullptr && kind->OpensAtPage && place.Kind == TPlaceKind::Page
               ? place.Number
               : 0;
}

std::string ResultRowHint(const std::vector<std::string>& cells) {
    std::string hint(CellOf(cells, kTitleColumn));
    const std::string place = PlaceLabel(ResultRowPlace(cells));
    const std::string_view context = CellOf(cells, kContextColumn);
    // The ": " and the line feed go in only between two parts that are both there, so a row with a
    // title alone gives just the title.
    std::string where(place);
    if (!place.empty() && !context.empty()) {
        where += ": ";
    }
    where += context;
    if (!hint.empty() && !where.empty()) {
        hint += "\n";
    }
    return hint + where;
}

std::string CsvField(std::string_view typed) {
    // A field that a spreadsheet would read as a formula (a document named
    // "=HYPERLINK(...).txt") begins with an apostrophe, which shows it as text.
    std::string text;
    if (!typed.empty() &&
        std::string_view("=+-@\t\r").find(typed.front()) != std::string_view::npos) {
        text = "'";
    }
    text += typed;
    // Tested with the apostrophe already in front, so that it ends up inside the quotes: =a;b
    // becomes "'=a;b". The cast keeps the bytes of UTF-8 letters, negative where char is signed,
    // from counting as 32 or less.
    const bool quoted = std::any_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) <= 32 || c == '"' || c == ';';
    });
    if (!quoted) {
        return text;
    }
    std::string out = "\"";
    for (const char c : text) {
        // The field a "b" is written as "a ""b""".
        if (c == '"') {
            out.push_back('"');
        }
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string CsvText(const std::vector<std::string>& titles,
                    const std::vector<std::vector<std::string>>& rows,
                    const std::vector<int>& columns) {
    std::string out;
    const auto line = [&](const std::vector<std::string>& cells) {
        bool first = true;
        for (const int c : columns) {
            if (!first) {
                out.push_back(';');
            }
            first = false;
            const auto at = static_cast<std::size_t>(c);
            // A missing cell still has its separator written, which keeps the fields after it
            // under their titles.
            if (at < cells.size()) {
                out += CsvField(cells[at]);
            }
        }
        out.push_back('\n');
    };
    line(titles);
    for (const std::vector<std::string>& row : rows) {
        line(row);
    }
    return out;
}

std::string CsvFileName(const std::string& programName, const std::string& loginUpper) {
    return "EsitoRicerca_" + programName + "_" + loginUpper + ".csv";
}

std::vector<std::string> TextTableLines(const std::vector<std::string>& titles,
                                        const std::vector<std::vector<std::string>>& rows,
                                        const std::vector<int>& columns,
                                        const std::vector<int>& alignments) {
    const auto cell = [](const std::vector<std::string>& cells, int column) {
        const auto at = static_cast<std::size_t>(column);
        return at < cells.size() ? std::string_view(cells[at]) : std::string_view();
    };
    // Widths, like the alignments below, go by position in the list of columns, not by column
    // number.
    std::vector<std::size_t> widths(columns.size(), 0);
    const auto measure = [&](const std::vector<std::string>& cells) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            widths[i] = std::max(widths[i], ShownWidth(cell(cells, columns[i])));
        }
    };
    measure(titles);
    for (const std::vector<std::string>& row : rows) {
        measure(row);
    }
    // Four characters for the two edges, three for each gap between columns. Widths 5 and 3 give 4
    // + 8 + 6 - 3 = 15, the length of a rendered line. Without columns 4 remain, so the separator
    // has a first and a last character to blank out.
    std::size_t total = 4;
    for (const std::size_t width : widths) {
        total += width + 3;
    }
    total -= columns.empty() ? 0 : 3;
    std::string separator(total, '-');
    separator.front() = ' ';
    separator.back() = ' ';

    const auto render = [&](const std::vector<std::string>& cells) {
        std::string line = "| ";
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i > 0) {
                line += " | ";
            }
            const std::string_view text = cell(cells, columns[i]);
            // Cannot wrap below 0: the width is the largest over the titles and these same rows.
            const std::size_t blanks = widths[i] - ShownWidth(text);
            const int alignment = i < alignments.size() ? alignments[i] : 0;
            // Centred text with an odd number of blanks leans left: of 5, two go before and three
            // after.
            const std::size_t before = alignment == 1 ? blanks : alignment == 2 ? blanks / 2 : 0;
            line.append(before, ' ');
            AppendOnOneLine(line, text);
            line.append(blanks - before, ' ');
        }
        return line + " |";
    };
    std::vector<std::string> lines;
    lines.reserve(rows.size() + 5);
    lines.push_back(separator);
    lines.push_back(render(titles));
    lines.push_back(separator);
    for (const std::vector<std::string>& row : rows) {
        lines.push_back(render(row));
    }
    lines.push_back(separator);
    return lines;
}

}  // namespace quelvano

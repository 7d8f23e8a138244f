// How two cells of a results column compare, and the order of a whole column:
// texts with ASCII letters in upper case, byte by byte; numbers with their
// thousands separators ("1.437.026"); dates and times as the grid writes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quelvano {

enum TSortKind : int { skText = 0, skNumber = 1, skDateTime = 2 };

// The kind and direction of the last title click; set by the grid's sort on
// the main thread, right before it sorts.
extern int CurrentSortKind;
extern bool CurrentSortDescending;

// Every "." removed, then a number with the locale's decimal separator;
// nothing when the text is not one.
std::optional<double> ReadCellNumber(std::string_view text);
// day, month, year, hour, minute, second, as FormatDateTimeText writes them
// (any separators), or a date alone; a value that orders like the moment.
std::optional<std::int64_t> ReadCellDateTime(std::string_view text);

// -1, 0 or 1. Texts equal with ASCII letters in upper case are equal in every
// kind; a number or date that cannot be read counts as 0 against one that can,
// and two that cannot are equal. Descending negates the result.
int CompareCellTexts(std::string_view a, std::string_view b, int kind, bool descending);

// The positions of the cells in sorted order, by CompareCellTexts; cells that
// compare equal keep their order. Each cell is read once.
std::vector<std::size_t> SortedCellOrder(const std::vector<std::string_view>& cells, int kind,
                                         bool descending);

}  // namespace quelvano

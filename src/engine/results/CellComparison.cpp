/*
 * Turns the text of a results cell into a sort key and compares either two cells or a whole column
 * by it. CompareCellTexts and SortedCellOrder read numbers and dates through the same two readers,
 * and both take an unreadable cell as 0; a change to one has to be made in the other, or a sorted
 * column no longer agrees with the comparison. The readers give nothing rather than a partial
 * value. Kind and direction come in as arguments, not from the two globals.
 */
#include "CellComparison.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <numeric>
#include <string>

#include "AsciiText.h"

namespace quelvano {

int CurrentSortKind = skText;
bool CurrentSortDescending = false;

namespace {

constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// ReadCellNumber compares one byte at a time, so a separator of several bytes cannot be used and
// "." stands in for it.
char DecimalSeparator() {
    const char* point = std::localeconv()->decimal_point;
    return point != nullptr && point[0] != 0 && point[1] == 0 ? point[0] : '.';
}

// Sorting keys stand in for the texts: equal keys for texts that compare
// equal, and a key that cannot be read is 0.
template <typename Key>
std::vector<std::size_t> StableOrder(const std::vector<Key>& keys, bool descending) {
    std::vector<std::size_t> order(keys.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Descending swaps the operands instead of reversing the ascending order, which would also
    // turn equal cells round: keys 5, 7, 5 give 1, 0, 2 here, a reversal 1, 2, 0.
    if (descending) {
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return keys[b] < keys[a]; });
    } else {
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    }
    return order;
}

template <typename T>
int Sign(T a, T b) {
    return a < b ? -1 : b < a ? 1 : 0;
}

}  // namespace

std::optional<double> ReadCellNumber(std::string_view text) {
    // Sorting reads every cell of a column: no allocation for the usual sizes.
    char small[64];
    std::string large;
    text = TrimBlanks(text);
    char* digits = small;
    // The loop below writes at most one byte for each byte read, so a buffer of the trimmed size
    // is enough.
    if (text.size() > sizeof small) {
        large.resize(text.size());
        digits = large.data();
    }
    std::size_t length = 0;
    const char decimal = DecimalSeparator();
    for (const char c : text) {
        // With a comma as the locale's separator "1.437,5" becomes "1437.5", the form from_chars
        // reads in any locale.
        if (c != '.') {  // thousands separators, as the grid writes sizes
            digits[length++] = c == decimal ? '.' : c;
        }
    }
    std::string_view number(digits, length);
    // from_chars takes a leading "-" but no "+".
    if (!number.empty() && number.front() == '+') {
        number.remove_prefix(1);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The whole text has to be the number: "12 KB" stops at the blank and gives nothing. NaN is
    // refused because it has no place in an order, and stable_sort needs a consistent one.
    if (number.empty() || error != std::errc() || end != number.data() + number.size() ||
        std::isnan(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int64_t> ReadCellDateTime(std::string_view text) {
    text = TrimBlanks(text);
    std::int64_t parts[6] = {0, 0, 0, 0, 0, 0};
    int count = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (count > 0) {
            // A short separator between two numbers: "/", ":", ".", a blank...
            const std::size_t from = i;
            while (i < text.size() && !IsDigit(text[i])) {
                ++i;
            }
            if (i == from || i - from > 4 || i == text.size()) {
                return std::nullopt;
            }
        }
        if (count == 6 || !IsDigit(text[i])) {
            return std::nullopt;
        }
        std::int64_t value = 0;
        for (std::size_t digits = 0; i < text.size() && IsDigit(text[i]); ++i, ++digits) {
            // A fifth digit refuses the text, which keeps a part at 9999 or less.
            if (digits == 4) {
                return std::nullopt;
            }
            value = value * 10 + (text[i] - '0');
        }
        parts[count++] = value;
    }
    // Three parts are a date, its time left at 0; five are a time without seconds. Four would be
    // an hour without minutes.
    if (count != 3 && count != 5 && count != 6) {
        return std::nullopt;
    }
    const std::int64_t day = parts[0], month = parts[1], year = parts[2];
    const std::int64_t hour = parts[3], minute = parts[4], second = parts[5];
    if (day < 1 || day > 31 || month < 1 || month > 12 || hour > 23 || minute > 59 || second > 60) {
        return std::nullopt;
    }
    // Each field after the year gets two decimal digits, so the most significant one decides
    // first: "05/03/2024 14:07:09" gives 20240305140709. The value is good for ordering only;
    // differences between two of them are no durations.
    return ((((year * 100 + month) * 100 + day) * 100 + hour) * 100 + minute) * 100 + second;
}

int CompareCellTexts(std::string_view a, std::string_view b, int kind, bool descending) {
    int result = 0;
    if (!EqualsAsciiNoCase(a, b)) {
        switch (kind) {
            case skText:
                // Equal texts are already out, so what is not greater is less.
                result = CompareAsciiNoCase(a, b) > 0 ? 1 : -1;
                break;
            case skNumber: {
                const auto x = ReadCellNumber(a), y = ReadCellNumber(b);
                result = x || y ? Sign(x.value_or(0), y.value_or(0)) : 0;
                break;
            }
            case skDateTime: {
                const auto x = ReadCellDateTime(a), y = ReadCellDateTime(b);
                result = x || y ? Sign(x.value_or(0), y.value_or(0)) : 0;
                break;
            }
            default:
                break;
        }
    }
    return descending ? -result : result;
}

// The keys are made before the sort, since a comparator that read the cells would parse them again
// at each comparison.
std::vector<std::size_t> SortedCellOrder(const std::vector<std::string_view>& cells, int kind,
                                         bool descending) {
    switch (kind) {
        case skText: {
            std::vector<std::string> keys;
            keys.reserve(cells.size());
            for (const std::string_view cell : cells) {
                keys.push_back(UpperAsciiCopy(cell));
            }
            return StableOrder(keys, descending);
        }
        case skNumber: {
            std::vector<double> keys;
            keys.reserve(cells.size());
            for (const std::string_view cell : cells) {
                keys.push_back(ReadCellNumber(cell).value_or(0));
            }
            return StableOrder(keys, descending);
        }
        case skDateTime: {
            std::vector<std::int64_t> keys;
            keys.reserve(cells.size());
            for (const std::string_view cell : cells) {
                keys.push_back(ReadCellDateTime(cell).value_or(0));
            }
            return StableOrder(keys, descending);
        }
        default:
            // Equal keys for all cells: an unknown kind leaves the column in its present order.
            return StableOrder(std::vector<int>(cells.size(), 0), descending);
    }
}

}  // namespace quelvano

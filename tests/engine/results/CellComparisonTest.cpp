/*
 * Checks how two cell texts compare as text, number or date, how a single text is read, and how a
 * whole column is ordered. The readers decide which texts count as a value, the comparison gives
 * -1, 0 or 1, and the column order is a list of row indexes. The last part of the sorting test
 * ties the two together by comparing neighbours in the sorted order.
 */
#include "CellComparison.h"

#include <gtest/gtest.h>

#include <string>

namespace quelvano {
namespace {

// An unreadable cell counts as zero: "abc" equals "0" and comes before "5". Dates are read day
// first, so "01/02/2026" is 1 February and later than "02/01/2026", 2 January. An unknown kind
// such as 7 makes all texts equal.
TEST(CellComparison, EachKindAsTheGridShowsIt) {
    const struct {
        const char *A, *B;
        int Kind, Ascending;
    } cases[] = {
        {"b", "B", skText, 0},
        {"b", "B", skNumber, 0},
        {"b", "B", skDateTime, 0},
        {"a", "ab", skText, -1},
        {"Zeta", "alfa", skText, 1},
        {"Z", "\xC3\xA0", skText, -1},  // accented letters after Z, by their bytes
        {"9.509", "13.350", skNumber, -1},
        {"13.350", "1.437.026", skNumber, -1},
        {"1.234", "999", skNumber, 1},
        {"abc", "5", skNumber, -1},
        {"abc", "xyz", skNumber, 0},
        {"abc", "0", skNumber, 0},
        {"", "0", skNumber, 0},
        {"31/12/2025 23:59:59", "01/01/2026 00:00:00", skDateTime, -1},
        {"01/02/2026 00:00:01", "02/01/2026 23:59:59", skDateTime, 1},
        {"05.03.2024 14.07.09", "05.03.2024 14.07.10", skDateTime, -1},
        {"05/03/2024", "05/03/2024 00:00:01", skDateTime, -1},
        {"ieri", "01/01/1970 00:00:00", skDateTime, -1},
        {"ieri", "oggi", skDateTime, 0},
        {"32/01/2024 00:00:00", "01/01/1900 00:00:00", skDateTime, -1},  // not a date: 0
        {"x", "y", 7, 0},
    };
    for (const auto& c : cases) {
        // Each case is checked three ways: as given, descending, and with the cells swapped. The
        // last two must both flip the sign, which a sort needs to be consistent.
        EXPECT_EQ(CompareCellTexts(c.A, c.B, c.Kind, false), c.Ascending) << c.A << " " << c.B;
        EXPECT_EQ(CompareCellTexts(c.A, c.B, c.Kind, true), -c.Ascending) << c.A << " " << c.B;
        EXPECT_EQ(CompareCellTexts(c.B, c.A, c.Kind, false), -c.Ascending) << c.A << " " << c.B;
    }
}

TEST(CellComparison, ReadsNumbersAndDates) {
    // The dots are grouping, not decimals. The whole cell must be a number, so "12 kB" is refused
    // rather than read as 12.
    EXPECT_EQ(ReadCellNumber("1.437.026"), 1437026.0);
    EXPECT_EQ(ReadCellNumber(" 0 "), 0.0);
    EXPECT_EQ(ReadCellNumber("-12"), -12.0);
    EXPECT_FALSE(ReadCellNumber(""));
    EXPECT_FALSE(ReadCellNumber("12 kB"));
    EXPECT_FALSE(ReadCellNumber("nan"));
    EXPECT_TRUE(ReadCellDateTime("01/02/2026 10:11:12"));
    // Seconds may be left out, but a part that is begun must be complete: "10:11" is read, "10:"
    // is not.
    EXPECT_TRUE(ReadCellDateTime("01-02-2026 10:11"));
    EXPECT_FALSE(ReadCellDateTime("01/02/2026 10:11:12:13"));
    EXPECT_FALSE(ReadCellDateTime("01/13/2026 10:11:12"));
    EXPECT_FALSE(ReadCellDateTime("01/02/2026 24:00:00"));
    EXPECT_FALSE(ReadCellDateTime("01/02/2026 ore 10"));
    EXPECT_FALSE(ReadCellDateTime("1/2"));
    EXPECT_FALSE(ReadCellDateTime("01/02/2026 10:"));
}

TEST(CellComparison, ColumnOrderIsStableInBothDirections) {
    // Equal keys ("b"/"B", "1.000"/"1000", unreadable and zero) keep their order.
    const std::vector<std::string_view> texts = {"b", "a", "B", "c", "A"};
    EXPECT_EQ(SortedCellOrder(texts, skText, false), (std::vector<std::size_t>{1, 4, 0, 2, 3}));
    // Descending is not the ascending order read backwards, which would be 3, 2, 0, 4, 1. The
    // equal "b" and "B" stay as 0, 2 in both directions.
    EXPECT_EQ(SortedCellOrder(texts, skText, true), (std::vector<std::size_t>{3, 0, 2, 1, 4}));
    const std::vector<std::string_view> sizes = {"1.437.026", "9.509", "1.000", "x",
                                                 "13.350",    "1000",  "0"};
    EXPECT_EQ(SortedCellOrder(sizes, skNumber, false),
              (std::vector<std::size_t>{3, 6, 2, 5, 1, 4, 0}));
    EXPECT_EQ(SortedCellOrder(sizes, skNumber, true),
              (std::vector<std::size_t>{0, 4, 1, 2, 5, 3, 6}));
    const std::vector<std::string_view> dates = {"01/01/2026 00:00:00", "31/12/2025 23:59:59",
                                                 "15/06/2024 12:00:00", "01/01/2026 00:00:00"};
    EXPECT_EQ(SortedCellOrder(dates, skDateTime, true), (std::vector<std::size_t>{0, 3, 1, 2}));
    EXPECT_EQ(SortedCellOrder(dates, 9, false), (std::vector<std::size_t>{0, 1, 2, 3}));
    // The order agrees with the comparison of any two cells.
    for (const auto* column : {&texts, &sizes, &dates}) {
        const int kind = column == &texts ? skText : column == &sizes ? skNumber : skDateTime;
        for (const bool descending : {false, true}) {
            const auto order = SortedCellOrder(*column, kind, descending);
            for (std::size_t i = 1; i < order.size(); ++i) {
                // Checking neighbours is enough, since the comparison carries over from pair to
                // pair. Equal cells give 0, hence "at most" and not "less than".
                EXPECT_LE(CompareCellTexts((*column)[order[i - 1]], (*column)[order[i]], kind,
                                           descending),
                          0);
            }
        }
    }
}

}  // namespace
}  // namespace quelvano

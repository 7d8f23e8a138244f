/*
 * Checks how column specifications become pixel widths, first by direct calculation and then
 * through a helper that fills and fits a grid. Both tests expect the same widths at 860 pixels, so
 * a change to the arithmetic affects both. The last test grows and empties a grid whose row 0
 * holds the column titles.
 */
#include <gtest/gtest.h>

#include "KetivoStringGrid.h"
#include "Quelvano_Unit.h"

namespace quelvano {
namespace {

TEST(ColumnWidths, FixedColumnsFirstThenSharesRoundedHalfToEven) {
    // Starred entries are pixels; plain ones are percentages of what is left after those and a
    // further 25 pixels. Here 860 - 300 - 25 = 535, so 65 % gives 347.75 and 35 % gives 187.25.
    EXPECT_EQ(ComputeColumnWidths({"65", "35", "*60", "*140", "*100", "0"}, 860),
              (std::vector<int>{348, 187, 60, 140, 100, 0}));
    EXPECT_EQ(ComputeColumnWidths({"*60", "40"}, 225), (std::vector<int>{60, 56}));
    // 50 % of 25 and of 27 pixels: 12.5 and 13.5.
    EXPECT_EQ(ComputeColumnWidths({"50"}, 50), (std::vector<int>{12}));
    EXPECT_EQ(ComputeColumnWidths({"50"}, 52), (std::vector<int>{14}));
    EXPECT_THROW(ComputeColumnWidths({"*x"}, 100), std::invalid_argument);
}

TEST(ColumnWidths, AppliedToTheGridWithTheTitleHidden) {
    TStringGrid grid;
    grid.SetTitleImages(TitleArrowImages());
    TRodorColStringGrid helper;
    helper.ResetColumns(grid, true);
    helper.AddColumn(grid, "65", "Directory di appartenenza", 0, 0, 0);
    helper.AddColumn(grid, "35", "Nome del documento", 0, 0, 0);
    helper.AddColumn(grid, "*60", "Tipo", 0, 0, 0);
    helper.AddColumn(grid, "*140", "Ultima modifica", 1, 2, 0);
    helper.AddColumn(grid, "*100", "Dimensione", 1, 1, 0);
    helper.AddColumn(grid, "0", "Titolo Doc", 0, 0, 0);
    grid.resize(860, 520);
    helper.FitColumnWidths(grid);
    const int expected[] = {348, 187, 60, 140, 100, 0};
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(grid.ColWidth(c), expected[c]) << c;
    }
    EXPECT_TRUE(grid.isColumnHidden(5));
    EXPECT_EQ(grid.Cell(3, 0), "Ultima modifica");
    helper.UpdateTitleImages(grid);
    EXPECT_EQ(grid.TitleImageIndex(0), -1);
}

TEST(ResultRows, ManyRowsAppendAndEmptyAgain) {
    TStringGrid grid;
    grid.AddColumnDefinition("A");
    grid.AddColumnDefinition("B");
    for (int i = 0; i < 20000; ++i) {
        grid.AppendRow({"r" + std::to_string(i), "x"});
    }
    // The title row is counted too, so data row i sits at index i + 1.
    EXPECT_EQ(grid.RowCount(), 20001);
    EXPECT_EQ(grid.Cell(0, 20000), "r19999");
    grid.SetRowCount(1);
    EXPECT_EQ(grid.RowCount(), 1);
    EXPECT_EQ(grid.Cell(0, 0), "A");
}

}  // namespace
}  // namespace quelvano

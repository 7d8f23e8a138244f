// A string grid (a title row and rows of text cells) and the helper that
// keeps, per column, its width code, alignment, sort kind and sort state.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>
#include <QTableView>

#include <functional>
#include <string>
#include <vector>

namespace quelvano {

class TGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    std::vector<std::string> Titles;
    std::vector<int> TitleImageIndex;
    QList<QIcon> TitleImages;
    std::vector<std::vector<std::string>> Rows;  // data rows, one text per column
    // Horizontal alignment of a data cell (0 left, 1 right, 2 centre).
    std::function<int(int column, int row)> AlignmentOf;
    // A data row's hint (its tooltip) from its cells; none when not set.
    std::function<std::string(const std::vector<std::string>& cells)> HintOf;

    // The grid changes the rows and announces the changes itself.
    friend class TStringGrid;
};

// Row 0 is the title row; data rows are 1 .. RowCount() - 1.
class TStringGrid : public QTableView {
    Q_OBJECT
public:
    explicit TStringGrid(QWidget* parent = nullptr);

    int ColCount() const;
    int RowCount() const;
    // Keeps the first rows (at least the title row) or adds empty ones.
    void SetRowCount(int count);
    std::string Cell(int column, int row) const;
    // One row at the bottom, filled with the texts in column order.
    void AppendRow(std::vector<std::string> cells);

    // All cells, columns and rows gone; only the title row is left.
    void ClearAll();
    void AddColumnDefinition(const std::string& title);
    int ColWidth(int column) const;
    void SetColWidth(int column, int width);

    bool HasTitleImages() const { return !model_->TitleImages.isEmpty(); }
    void SetTitleImages(const QList<QIcon>& images);
    void SetTitleImageIndex(int column, int image);
    int TitleImageIndex(int column) const;
    void SetAlignmentRule(std::function<int(int column, int row)> rule);

    // The grid row that holds the cursor (0 when no data row is current).
    int CurrentRow() const;
    // The selected rows (1 and up), top to bottom as shown; the current row
    // when nothing is selected.
    std::vector<int> SelectedRows() const;
    // Makes the data row current and selects it.
    void SelectRow(int row);

    const std::vector<std::string>& Titles() const { return model_->Titles; }
    const std::vector<std::vector<std::string>>& DataRows() const { return model_->Rows; }
    // Puts the data rows in the given order (positions among the data rows,
    // each once); nothing stays selected.
    void ReorderRows(const std::vector<std::size_t>& order);
    // The hint of a data row (its tooltip), made from its cells (an empty
    // text shows none).
    void SetHintRule(std::function<std::string(const std::vector<std::string>& cells)> rule) {
        model_->HintOf = std::move(rule);
    }
    // The cells of a data row (1 .. RowCount() - 1).
    const std::vector<std::string>& RowCells(int row) const;
    // The columns not hidden, in order: what the exports show.
    std::vector<int> ShownColumns() const;

Q_SIGNALS:
    void Resized();
    // The current row changed, or the rows did (emptied, reordered).
    void CurrentRowChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TGridModel* model_;
};

// One entry per column: WidthCode "*N" is N pixels, "N" is N per cent of what
// the fixed columns leave, "0" hides the column. Alignment 0 left, 1 right,
// 2 centre; SortKind 0 text, 1 number, 2 date and time; SortState 0 unsorted,
// 1 ascending, 2 descending, 3 and 4 the same but fixed.
struct TipoRodorCol {
    std::string WidthCode;
    int Alignment = 0;
    int SortKind = 0;
    int SortState = 0;
};

class TRodorColStringGrid {
public:
    std::vector<TipoRodorCol> ColumnInfo;
    int SortColumn = -1;

    void ResetColumns(TStringGrid& grid, bool clearGrid);
    void AddColumn(TStringGrid& grid, const std::string& widthCode, const std::string& title,
                   int alignment, int sortKind, int sortState);
    void FitColumnWidths(TStringGrid& grid) const;
    void UpdateTitleImages(TStringGrid& grid) const;

    // A title click: 0 becomes descending for a date column and ascending
    // otherwise, then the direction alternates; 3 and 4 never change; every
    // other column not fixed becomes unsorted. Sets the current comparison.
    void ToggleSortState(int column);
    // Rows in a new order (a new search's, as found): every column not fixed
    // is unsorted again, so that no title shows an arrow the rows do not follow.
    void ClearSortStates();
    // Stable sort of the data rows by the column's state; the row that was
    // current (recognised by all its cells, the hidden ones too) is current
    // again afterwards.
    void SortByColumn(TStringGrid& grid, int column);
    // The preface's lines and two empty lines (when it is not empty), then the
    // shown columns as a text table, appended to lines.
    void GridToText(const TStringGrid& grid, const std::string& preface,
                    std::vector<std::string>& lines) const;
};

// The pixel widths of the columns of a grid that wide; a code that is not an
// integer (after an optional "*") throws std::invalid_argument.
std::vector<int> ComputeColumnWidths(const std::vector<std::string>& widthCodes, int gridWidth);

// The three title images: 0 up and down (unused), 1 up, 2 down.
QList<QIcon> TitleArrowImages();

}  // namespace quelvano

/*
 * Keeps a table of texts in a model, shows it through a Qt table view, and sorts, sizes and
 * exports it by rules held per column. Grid row 0 is the title row, so grid row r is model row r -
 * 1. The column helper holds no cells: it works on the grid passed to it, and its entry i
 * describes grid column i, so both must gain columns together. To sort after a title click,
 * ToggleSortState picks the direction, SortByColumn orders the rows and UpdateTitleImages sets the
 * arrows; none of them calls the others. The current sort kind and direction live outside the
 * helper class, so they are not kept per grid.
 */
#include "KetivoStringGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "AsciiText.h"
#include "CellComparison.h"
#include "FormUtilities.h"
#include "KetivoMessaggi.h"
#include "QtText.h"
#include "ResultsTable.h"

namespace quelvano {

namespace {
// Sort states 2 and 4 are descending, 1 and 3 ascending (3 and 4 fixed).
bool IsDescending(int sortState) {
    return sortState == 2 || sortState == 4;
}
}  // namespace

int TGridModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a flat table have no children; Qt expects 0 there.
    return parent.isValid() ? 0 : static_cast<int>(Rows.size());
}

int TGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(Titles.size());
}

QVariant TGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const auto& row = Rows[static_cast<std::size_t>(index.row())];
    const auto column = static_cast<std::size_t>(index.column());
    switch (role) {
        case Qt::DisplayRole:
            // A row may hold fewer texts than there are columns; the lacking cells read as empty.
            return column < row.size() ? Q(row[column]) : QString();
        case Qt::ToolTipRole:
            if (HintOf) {
                if (const std::string hint = HintOf(row); !hint.empty()) {
                    return Q(hint);
                }
            }
            return {};
        case Qt::TextAlignmentRole: {
            // The rule gets the grid row, counted from 1, not the model row. Without a rule, or
            // for a result other than 1 and 2, the text goes left.
            const int rule = AlignmentOf ? AlignmentOf(index.column(), index.row() + 1) : 0;
            const Qt::Alignment horizontal = rule == 1   ? Qt::AlignRight
                                             : rule == 2 ? Qt::AlignHCenter
                                                         : Qt::AlignLeft;
            return QVariant::fromValue(horizontal | Qt::AlignVCenter);
        }
        default:
            return {};
    }
}

QVariant TGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 ||
        section >= static_cast<int>(Titles.size())) {
        return {};
    }
    const auto s = static_cast<std::size_t>(section);
    switch (role) {
        case Qt::DisplayRole:
            return Q(Titles[s]);
        case Qt::DecorationRole: {
            // TitleImageIndex runs parallel to Titles, so the section check above covers both. An
            // index of -1, or one beyond the image list, simply shows no image.
            const int image = TitleImageIndex[s];
            if (image >= 0 && image < TitleImages.size()) {
                return TitleImages[image];
            }
            return {};
        }
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        default:
            return {};
    }
}

TStringGrid::TStringGrid(QWidget* parent) : QTableView(parent), model_(new TGridModel(this)) {
    // Must come before the connections below: setModel creates the selection model that
    // selectionModel() returns.
    setModel(model_);
    const auto changed = [this] { Q_EMIT CurrentRowChanged(); };
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, changed);
    // A model reset clears the current index without a currentChanged signal, so resets are
    // connected separately. Removing the current row can emit CurrentRowChanged twice, once for
    // the moved cursor and once for the removal; slots must bear that.
    connect(model_, &QAbstractItemModel::modelReset, this, changed);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, changed);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Every row has the same height, so appending a row never measures others.
    verticalHeader()->setVisible(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    // Column widths come from SetColWidth; a stretched last section would override the width
    // computed for it.
    horizontalHeader()->setStretchLastSection(false);
}

int TStringGrid::ColCount() const {
    return model_->columnCount();
}

int TStringGrid::RowCount() const {
    return model_->rowCount() + 1;
}

void TStringGrid::SetRowCount(int count) {
    // count includes the title row: 4 means three data rows, and 0 or less is treated as 1, which
    // leaves none. With five data rows, a count of 4 removes model rows 3 to 4.
    const int dataRows = std::max(count, 1) - 1;
    const int now = model_->rowCount();
    if (dataRows < now) {
        if (dataRows == 0) {
            // Emptying the grid is done as a reset and also gives the row storage back, unlike the
            // partial removal below.
            model_->beginResetModel();
            model_->Rows.clear();
            model_->Rows.shrink_to_fit();
            model_->endResetModel();
            return;
        }
        model_->beginRemoveRows({}, dataRows, now - 1);
        model_->Rows.resize(static_cast<std::size_t>(dataRows));
        model_->endRemoveRows();
    } else if (dataRows > now) {
        model_->beginInsertRows({}, now, dataRows - 1);
        // New rows get one empty text per column, so they are as wide as the rows AppendRow makes.
        model_->Rows.resize(static_cast<std::size_t>(dataRows),
                            std::vector<std::string>(static_cast<std::size_t>(ColCount())));
        model_->endInsertRows();
    }
}

std::string TStringGrid::Cell(int column, int row) const {
    if (column < 0 || column >= ColCount()) {
        return {};
    }
    // Titles are answered before the range check on data rows, so row 0 works even when the grid
    // has no data.
    if (row == 0) {
        return model_->Titles[static_cast<std::size_t>(column)];
    }
    if (row < 0 || row >= RowCount()) {
        return {};
    }
    const auto& cells = model_->Rows[static_cast<std::size_t>(row - 1)];
    return static_cast<std::size_t>(column) < cells.size() ? cells[static_cast<std::size_t>(column)]
                                                           : std::string();
}

const std::vector<std::string>& TStringGrid::RowCells(int row) const {
    // Gives the returned reference something to point at for the title row and for rows out of
    // range. For a real row the reference leads into the model and must not be kept across a
    // change of the rows.
    static const std::vector<std::string> none;
    return row >= 1 && row < RowCount() ? model_->Rows[static_cast<std::size_t>(row - 1)] : none;
}

void TStringGrid::AppendRow(std::vector<std::string> cells) {
    // Pads a short row with empty texts and cuts off texts beyond the last column.
    cells.resize(static_cast<std::size_t>(ColCount()));
    const int at = model_->rowCount();
    model_->beginInsertRows({}, at, at);
    model_->Rows.push_back(std::move(cells));
    model_->endInsertRows();
}

void TStringGrid::ClearAll() {
    model_->beginResetModel();
    model_->Titles.clear();
    model_->TitleImageIndex.clear();
    model_->Rows.clear();
    model_->endResetModel();
}

void TStringGrid::AddColumnDefinition(const std::string& title) {
    const int at = ColCount();
    model_->beginInsertColumns({}, at, at);
    model_->Titles.push_back(title);
    // Grows in step with Titles, which headerData relies on; -1 means no image.
    model_->TitleImageIndex.push_back(-1);
    // Rows already present get an empty cell for the new column, so columns can be added to a
    // filled grid.
    for (auto& row : model_->Rows) {
        row.resize(model_->Titles.size());
    }
    model_->endInsertColumns();
}

int TStringGrid::ColWidth(int column) const {
    return isColumnHidden(column) ? 0 : columnWidth(column);
}

void TStringGrid::SetColWidth(int column, int width) {
    if (!isColumnHidden(column)) {
        // ComputeColumnWidths can return negative widths when the fixed columns need more than the
        // grid has; they become 0 here.
        setColumnWidth(column, std::max(width, 0));
    }
}

void TStringGrid::SetTitleImages(const QList<QIcon>& images) {
    model_->TitleImages = images;
    // The images are not announced by any model signal, so the header has to be told to repaint.
    horizontalHeader()->viewport()->update();
}

void TStringGrid::SetTitleImageIndex(int column, int image) {
    // The column is not checked: it must exist.
    auto& slot = model_->TitleImageIndex[static_cast<std::size_t>(column)];
    if (slot != image) {
        slot = image;
        Q_EMIT model_->headerDataChanged(Qt::Horizontal, column, column);
    }
}

int TStringGrid::TitleImageIndex(int column) const {
    return model_->TitleImageIndex[static_cast<std::size_t>(column)];
}

void TStringGrid::SetAlignmentRule(std::function<int(int, int)> rule) {
    // Nothing is signalled, so cells already drawn keep their alignment until they are next
    // painted.
    model_->AlignmentOf = std::move(rule);
}

int TStringGrid::CurrentRow() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() + 1 : 0;
}

std::vector<int> TStringGrid::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        rows.push_back(index.row() + 1);
    }
    // Qt does not promise selectedRows() in the order shown, hence the sort.
    std::sort(rows.begin(), rows.end());
    if (rows.empty() && CurrentRow() > 0) {
        rows.push_back(CurrentRow());
    }
    return rows;
}

void TStringGrid::SelectRow(int row) {
    if (row < 1 || row >= RowCount()) {
        return;
    }
    // Keeps the cursor in its column; without a current cell column() is -1 and the first column
    // is used.
    const QModelIndex index = model_->index(row - 1, std::max(currentIndex().column(), 0));
    selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

void TStringGrid::ReorderRows(const std::vector<std::size_t>& order) {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(order.size());
    for (const std::size_t from : order) {
        // Moves the rows instead of copying them, so order must name each data row exactly once.
        // With rows A, B, C the order 2, 0, 1 gives C, A, B; a position left out would lose its
        // row, and a repeated one would yield an empty row.
        rows.push_back(std::move(model_->Rows[from]));
    }
    model_->beginResetModel();
    model_->Rows = std::move(rows);
    model_->endResetModel();
}

std::vector<int> TStringGrid::ShownColumns() const {
    std::vector<int> shown;
    for (int c = 0; c < ColCount(); ++c) {
        if (!isColumnHidden(c)) {
            shown.push_back(c);
        }
    }
    return shown;
}

void TStringGrid::resizeEvent(QResizeEvent* event) {
    // The base class goes first, so that slots of Resized find the view's own layout already
    // updated.
    QTableView::resizeEvent(event);
    Q_EMIT Resized();
}

std::vector<int> ComputeColumnWidths(const std::vector<std::string>& codes, int gridWidth) {
    const auto number = [](const std::string& text) {
        std::size_t used = 0;
        int value = 0;
        try {
            // stoi stops at the first character that does not fit, so used is compared with the
            // length: "12a" reads 12 with used 2 of 3 and is refused. Empty and overflowing texts
            // make stoi throw and end in the same exception.
            value = std::stoi(text, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used == 0 || used != text.size()) {
            throw std::invalid_argument("\"" + text + "\" non è un numero intero valido");
        }
        return value;
    };
    std::vector<int> widths(codes.size(), 0);
    // 25 pixels are held back from the grid's width before the columns share it.
    double free = gridWidth - 25;
    // Two passes are needed: the percentages apply to what all the fixed columns leave, wherever
    // those stand. For a width of 525 and the codes "50", "*100", "25", free is 500 - 100 = 400,
    // and the widths are 200, 100 and 100. Percentages are not scaled to add up to 100.
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (!codes[i].empty() && codes[i][0] == '*') {
            widths[i] = number(codes[i].substr(1));
            free -= widths[i];
        }
    }
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (codes[i].empty() || codes[i][0] != '*') {
            // Rounded to the nearest integer, halves to the even neighbour.
            widths[i] = static_cast<int>(std::nearbyint(number(codes[i]) * (free / 100.0)));
        }
    }
    return widths;
}

void TRodorColStringGrid::ResetColumns(TStringGrid& grid, bool clearGrid) {
    ColumnInfo.clear();
    SortColumn = -1;
    // With clearGrid false the grid keeps its columns while the list of entries starts again from
    // nothing.
    if (clearGrid) {
        grid.ClearAll();
    }
}

void TRodorColStringGrid::AddColumn(TStringGrid& grid, const std::string& widthCode,
                                    const std::string& title, int alignment, int sortKind,
                                    int sortState) {
    ColumnInfo.push_back(TipoRodorCol{widthCode, alignment, sortKind, sortState});
    grid.AddColumnDefinition(title);
    // The column must already be in the grid to be hidden, so this follows AddColumnDefinition.
    // Only the exact code "0" hides; "*0" gives a visible column of width 0.
    if (widthCode == "0") {
        grid.setColumnHidden(grid.ColCount() - 1, true);
    }
}

void TRodorColStringGrid::FitColumnWidths(TStringGrid& grid) const {
    std::vector<std::string> codes;
    for (const TipoRodorCol& column : ColumnInfo) {
        codes.push_back(column.WidthCode);
    }
    // Hidden columns take part with their code "0", which claims no space, so that the positions
    // in widths match the grid's columns. A malformed code throws from here before any width has
    // been changed.
    const std::vector<int> widths = ComputeColumnWidths(codes, grid.width());
    for (std::size_t i = 0; i < widths.size() && static_cast<int>(i) < grid.ColCount(); ++i) {
        grid.SetColWidth(static_cast<int>(i), widths[i]);
    }
}

void TRodorColStringGrid::UpdateTitleImages(TStringGrid& grid) const {
    if (!grid.HasTitleImages()) {
        ShowStandardMessage(0, QStringLiteral("Devi impostare la proprietà TitleImageList della "
                                              "tabella\n\"%1\"!!!")
                                   .arg(grid.objectName()));
        // quit() only asks the event loop to end and returns, so the loop below still runs;
        // headerData copes with image indexes that have no image.
        QCoreApplication::quit();
    }
    for (std::size_t i = 0; i < ColumnInfo.size() && static_cast<int>(i) < grid.ColCount(); ++i) {
        const int state = ColumnInfo[i].SortState;
        // With the images of TitleArrowImages, descending shows the arrow pointing up and
        // ascending the one pointing down.
        const int image = state == 0 ? -1 : IsDescending(state) ? 1 : 2;
        grid.SetTitleImageIndex(static_cast<int>(i), image);
    }
}

void TRodorColStringGrid::ClearSortStates() {
    for (TipoRodorCol& column : ColumnInfo) {
        if (column.SortState != 3 && column.SortState != 4) {
            column.SortState = 0;
        }
    }
}

void TRodorColStringGrid::ToggleSortState(int column) {
    // A column without an entry throws std::out_of_range; a negative one turns into a huge index
    // and throws too.
    auto& clicked = ColumnInfo.at(static_cast<std::size_t>(column));
    switch (clicked.SortState) {
        case 0:
            clicked.SortState = clicked.SortKind == skDateTime ? 2 : 1;
            break;
        case 1:
            clicked.SortState = 2;
            break;
        case 2:
            clicked.SortState = 1;
            break;
        default:
            break;  // fixed
    }
    // Read after the switch, so the direction is the new one: a text column clicked twice goes 0,
    // 1, 2 and ends up descending.
    CurrentSortKind = clicked.SortKind;
    CurrentSortDescending = IsDescending(clicked.SortState);
    for (std::size_t i = 0; i < ColumnInfo.size(); ++i) {
        TipoRodorCol& other = ColumnInfo[i];
        if (static_cast<int>(i) != column && other.SortState != 3 && other.SortState != 4) {
            other.SortState = 0;
        }
    }
}

void TRodorColStringGrid::SortByColumn(TStringGrid& grid, int column) {
    const int current = grid.CurrentRow();
    std::vector<std::string> selected;
    if (current > 0) {
        // A copy of the cells, not a reference or row number: ReorderRows moves the rows and its
        // reset drops the cursor, so the row has to be found again by content.
        selected = grid.DataRows()[static_cast<std::size_t>(current - 1)];
    }
    const TipoRodorCol& info = ColumnInfo.at(static_cast<std::size_t>(column));
    CurrentSortKind = info.SortKind;
    // An unsorted column has no direction of its own and is sorted in whichever was last set.
    if (info.SortState != 0) {
        CurrentSortDescending = IsDescending(info.SortState);
    }
    // One view per cell, read once by the sort: the comparison's keys.
    const auto& rows = grid.DataRows();
    // The views point into the grid's rows, which must stay unchanged until the order has been
    // computed.
    std::vector<std::string_view> cells;
    cells.reserve(rows.size());
    const auto at = static_cast<std::size_t>(column);
    for (const std::vector<std::string>& row : rows) {
        cells.push_back(at < row.size() ? std::string_view(row[at]) : std::string_view());
    }
    const std::vector<std::size_t> order =
        SortedCellOrder(cells, CurrentSortKind, CurrentSortDescending);
    grid.ReorderRows(order);
    if (!selected.empty()) {
        const auto& sorted = grid.DataRows();
        for (std::size_t r = 0; r < sorted.size(); ++r) {
            // Among rows with identical cells the first one becomes current, whichever was current
            // before.
            if (sorted[r] == selected) {
                grid.SelectRow(static_cast<int>(r) + 1);
                ProcessPendingEvents();
                break;
            }
        }
    }
    // Set last: slots of CurrentRowChanged that run during the reordering still see the previous
    // sort column.
    SortColumn = column;
}

void TRodorColStringGrid::GridToText(const TStringGrid& grid, const std::string& preface,
                                     std::vector<std::string>& lines) const {
    if (!preface.empty()) {
        for (const std::string_view piece : SplitText(preface, '\n')) {
            lines.emplace_back(piece);
        }
        lines.emplace_back();
        lines.emplace_back();
    }
    const std::vector<int> shown = grid.ShownColumns();
    std::vector<int> alignments;
    for (const int c : shown) {
        const auto i = static_cast<std::size_t>(c);
        // Alignments follow the shown columns, not the grid's: with columns 0 and 2 shown, the
        // second entry belongs to column 2. A column without an entry is aligned left.
        alignments.push_back(i < ColumnInfo.size() ? ColumnInfo[i].Alignment : 0);
    }
    for (std::string& line : TextTableLines(grid.Titles(), grid.DataRows(), shown, alignments)) {
        lines.push_back(std::move(line));
    }
}

QList<QIcon> TitleArrowImages() {
    // A triangle with its tip at tipY and its base at baseY, in a 16 x 16 image.
    const auto triangle = [](QPainter& painter, int tipY, int baseY) {
        QPainterPath path;
        path.moveTo(8, tipY);
        path.lineTo(13, baseY);
        path.lineTo(3, baseY);
        path.closeSubpath();
        painter.drawPath(path);
    };
    const auto arrow = [&](bool up, bool down) {
        // QPixmap needs the QGuiApplication to exist, so this cannot be called during static
        // initialisation.
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(40, 40, 40));
        if (up) {
            triangle(painter, 2, 7);
        }
        if (down) {
            triangle(painter, 14, 9);
        }
        return QIcon(pixmap);
    };
    // The order matters: UpdateTitleImages refers to these images by position, 1 and 2.
    return {arrow(true, true), arrow(true, false), arrow(false, true)};
}

}  // namespace quelvano

/*
 * Drives the form helpers on real Qt widgets that are never shown: the history of an editable
 * combo box, the busy state of a window, and the size and place of controls. Table tests keep the
 * expected result beside each input. Widgets need a QApplication, so the test main has to create
 * one first.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

#include "FormUtilities.h"

namespace quelvano {
namespace {

QStringList Items(const QComboBox& combo) {
    QStringList items;
    for (int i = 0; i < combo.count(); ++i) {
        items << combo.itemText(i);
    }
    return items;
}

// A typed text that differs from an entry only in letter case replaces it: "B" typed over {"a",
// "b"} removes "b" and goes first, giving {"B", "a"}.
TEST(ComboHistory, TypedTextComesFirstOnceAndTheListStaysBounded) {
    struct Case {
        QStringList Items;
        QString Typed;
        int Limit;
        QStringList ExpectedItems;
        QString ExpectedText;
    } cases[] = {
        {{"a", "b"}, "B", 10, {"B", "a"}, "B"},
        {{"1", "2", "3"}, "new", 3, {"new", "1", "2"}, "new"},
        // A list longer than its limit (an older file's) comes back to it.
        {{"1", "2", "3", "4", "5"}, "new", 3, {"new", "1", "2"}, "new"},
        {{"x", "y"}, "y", 10, {"y", "x"}, "y"},
        // "cefa" never stays in the list, but the field keeps what was typed.
        {{"alfa", "CEFA"}, "Cefa", 10, {"alfa"}, "Cefa"},
        {{}, "cefa", 10, {}, "cefa"},
    };
    for (const Case& c : cases) {
        QComboBox combo;
        combo.setEditable(true);
        combo.addItems(c.Items);
        // Set after the items, because filling an empty combo box selects its first item and would
        // overwrite the typed text.
        combo.setEditText(c.Typed);
        AddToComboHistory(c.Limit, combo);
        EXPECT_EQ(Items(combo), c.ExpectedItems) << c.Typed.toStdString();
        EXPECT_EQ(combo.currentText(), c.ExpectedText);
    }
}

TEST(ComboHistory, TenEntriesAndANewOneDropTheTenth) {
    QComboBox combo;
    combo.setEditable(true);
    for (int i = 1; i <= 10; ++i) {
        combo.addItem(QString::number(i));
    }
    combo.setEditText("nuovo");
    AddToComboHistory(10, combo);
    ASSERT_EQ(combo.count(), 10);
    EXPECT_EQ(combo.itemText(0), "nuovo");
    EXPECT_EQ(combo.itemText(9), "9");
}

TEST(BusyState, DisablesEveryButtonButTheExemptOneAndComesBack) {
    QMainWindow window;
    auto* toolBar = new QToolBar(&window);
    auto* toolButton = new QToolButton(toolBar);
    toolButton->setObjectName("tbEsporta");
    toolBar->addWidget(toolButton);
    auto* start = new QPushButton(&window);
    start->setObjectName("btnIniziaRicerca");
    auto* stop = new QPushButton(&window);
    stop->setObjectName("btnInterrompi");
    // The exempt name is in capitals here and in its own case below: both calls must find the same
    // button.
    ToggleBusyState(window, "BTNINTERROMPI");
    EXPECT_EQ(ScreenCursor(), Qt::WaitCursor);
    EXPECT_FALSE(start->isEnabled());
    EXPECT_FALSE(toolButton->isEnabled());
    EXPECT_TRUE(stop->isEnabled());
    // A turn of the event loop must not end the wait cursor.
    ProcessPendingEvents();
    EXPECT_EQ(ScreenCursor(), Qt::WaitCursor);
    ToggleBusyState(window, "btnInterrompi");
    EXPECT_EQ(ScreenCursor(), Qt::ArrowCursor);
    EXPECT_TRUE(start->isEnabled());
    EXPECT_TRUE(toolButton->isEnabled());
}

TEST(Placing, SizeWithinTheAvailableArea) {
    const struct {
        QSize Wanted, Area, Frame, Minimum, Size;
    } cases[] = {
        {{1197, 775}, {1920, 1050}, {4, 36}, {600, 400}, {1197, 775}},  // fits: kept
        {{1197, 775}, {1366, 740}, {4, 36}, {600, 400}, {1197, 704}},   // a laptop under a panel
        {{1197, 775}, {1024, 600}, {4, 36}, {600, 400}, {1020, 564}},
        {{1197, 775}, {500, 300}, {4, 36}, {600, 400}, {600, 400}},     // never below the minimum
    };
    // The frame comes off the area first: 1366x740 less 4x36 leaves 1362x704, so the width of 1197
    // stays and the height drops from 775 to 704.
    for (const auto& c : cases) {
        EXPECT_EQ(SizeWithinArea(c.Wanted, c.Area, c.Frame, c.Minimum), c.Size)
            << c.Area.width() << "x" << c.Area.height();
    }
}

TEST(Placing, CentreHorizontallyAndCaretToLine) {
    QWidget container;
    container.resize(301, 50);
    QWidget control(&container);
    control.resize(100, 20);
    CentreHorizontally(container, control);
    // (301 - 100) / 2 is 100.5, rounded down.
    EXPECT_EQ(control.x(), 100);

    QPlainTextEdit field;
    field.setPlainText("ab\ncde\nf");
    MoveCaretToLine(field, 0, false);
    EXPECT_EQ(field.textCursor().position(), 0);
    MoveCaretToLine(field, 2, false);
    EXPECT_EQ(field.textCursor().position(), 7);
}

}  // namespace
}  // namespace quelvano

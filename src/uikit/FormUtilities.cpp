/*
 * Helpers for the program's windows: the busy cursor and buttons, combo histories, the clipboard,
 * window placement and the caret. The override cursor is shared state: ToggleBusyState reads from
 * it whether the window is busy, and ProcessPendingEvents puts it back if an event handler changed
 * it. Placement splits into SizeWithinArea, which is pure arithmetic, and functions that apply it
 * to a window and its screen. Event processing and the clipboard do nothing away from the main
 * thread.
 */
#include "FormUtilities.h"

#include <QMimeData>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QThread>
#include <QToolButton>

#include "AsciiText.h"
#include "QtText.h"

namespace quelvano {

namespace {
// What a window manager's frame usually takes, before the real frame is known.
constexpr int kTitleBarHeight = 32;
constexpr int kFrameBorder = 2;
}  // namespace

// False as well while no application object exists, so the functions that ask this first can be
// called without one.
bool OnMainThread() {
    return QCoreApplication::instance() != nullptr &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

QFont CourierNewFont() {
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return font;
}

// No override cursor counts as the arrow, which SetScreenCursor mirrors by setting none for that
// shape.
Qt::CursorShape ScreenCursor() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor != nullptr ? cursor->shape() : Qt::ArrowCursor;
}

void SetScreenCursor(Qt::CursorShape shape) {
    // Qt stacks override cursors; emptying the stack first leaves at most one, so a single restore
    // is enough later.
    while (QGuiApplication::overrideCursor() != nullptr) {
        QGuiApplication::restoreOverrideCursor();
    }
    if (shape != Qt::ArrowCursor) {
        QGuiApplication::setOverrideCursor(QCursor(shape));
    }
}

void AddToComboHistory(int limit, QComboBox& combo) {
    const QString typed = combo.currentText();
    const std::string typedBytes = U(typed);
    // Removing and inserting entries changes the current index; blocking the signals keeps the
    // combo's listeners from reacting to these half-done states.
    const QSignalBlocker quiet(combo);
    // Backwards, so a removal does not shift the entries still to be visited. Entries differing
    // only in ASCII case go, and the newest spelling takes the top.
    for (int i = combo.count() - 1; i >= 0; --i) {
        if (EqualsAsciiNoCase(U(combo.itemText(i)), typedBytes)) {
            combo.removeItem(i);
        }
    }
    combo.insertItem(0, typed);
    // "cefa" never stays in the history; unlike the older behaviour the field
    // keeps it, so the search runs for what was typed.
    for (int i = combo.count() - 1; i >= 0; --i) {
        if (EqualsAsciiNoCase(U(combo.itemText(i)), "cefa")) {
            combo.removeItem(i);
        }
    }
    // The oldest entries are at the end and go first. One entry stays even for a limit of 0.
    while (combo.count() > limit && combo.count() > 1) {
        combo.removeItem(combo.count() - 1);
    }
    if (combo.count() > 0 && combo.itemText(0) == typed) {
        combo.setCurrentIndex(0);
    } else {
        // Reached when the typed text was itself removed above. Clearing the index also clears the
        // edit field, so the text is set after it.
        combo.setCurrentIndex(-1);
        combo.setEditText(typed);
    }
}

// There is no busy flag: a wait cursor means this call ends the busy state, any other cursor means
// it begins one. Calls must therefore come in pairs, with the same exempt list (object names
// separated by semicolons, ASCII case ignored).
void ToggleBusyState(QWidget& window, const QString& exempt) {
    std::vector<std::string> names;
    for (const QString& name : exempt.split(QLatin1Char(';'))) {
        names.push_back(U(name));
    }
    const bool enable = ScreenCursor() == Qt::WaitCursor;
    SetScreenCursor(enable ? Qt::ArrowCursor : Qt::WaitCursor);
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        // Check boxes and radio buttons are QAbstractButtons too; they keep their state.
        if (qobject_cast<QPushButton*>(button) == nullptr &&
            qobject_cast<QToolButton*>(button) == nullptr) {
            continue;
        }
        const std::string name = U(button->objectName());
        // Buttons the toolkit makes for itself (a tool bar's overflow arrow,
        // a spin box's parts) are not the window's.
        if (name.empty() || name.rfind("qt_", 0) == 0) {
            continue;
        }
        bool skip = false;
        for (const std::string& n : names) {
            skip = skip || EqualsAsciiNoCase(n, name);
        }
        if (!skip) {
            button->setEnabled(enable);
        }
    }
    ProcessPendingEvents();
}

void ProcessPendingEvents() {
    if (!OnMainThread()) {
        return;
    }
    const Qt::CursorShape remembered = ScreenCursor();
    QCoreApplication::processEvents();
    if (ScreenCursor() != remembered) {
        SetScreenCursor(remembered);
    }
}

void CopyToClipboard(const QString& text) {
    if (!OnMainThread()) {
        return;
    }
    QGuiApplication::clipboard()->setText(text);
}

QByteArray FileUri(const std::string& path) {
    return QByteArrayLiteral("file://") +
           QByteArray::fromStdString(path).toPercentEncoding(QByteArrayLiteral("/"));
}

void CopyPathsToClipboard(const std::vector<std::string>& paths) {
    if (!OnMainThread()) {
        return;
    }
    QStringList shown;
    QByteArray uris;
    for (const std::string& path : paths) {
        shown.push_back(Q(path));
        uris += FileUri(path) + "\r\n";
    }
    // The same paths are offered in two forms, plain lines for text fields and a URI list for
    // programs that paste files. The clipboard takes ownership of data, so it is not deleted here.
    auto* data = new QMimeData;
    data->setText(shown.join(QLatin1Char('\n')));
    data->setData(QStringLiteral("text/uri-list"), uris);
    QGuiApplication::clipboard()->setMimeData(data);
}

// The minimum wins over the area. With wanted 1200x900, area 1024x768 and frame 4x36 the room is
// 1020x732, which is the result; a minimum of 1100x500 would make it 1100x732.
QSize SizeWithinArea(QSize wanted, QSize area, QSize frame, QSize minimum) {
    const QSize room = (area - frame).expandedTo(QSize(0, 0));
    return wanted.boundedTo(room).expandedTo(minimum);
}

void ShowWithinWorkArea(QWidget& window) {
    QScreen* screen =
        window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        window.show();
        return;
    }
    ShowWithinArea(window, screen->availableGeometry());
}

void ShowWithinArea(QWidget& window, const QRect& area) {
    // Before the window is shown its frame is not known: a title bar and thin
    // borders are allowed for.
    QSize frame = window.frameGeometry().size() - window.size();
    if (frame.isEmpty()) {
        // With the constants above this is 4 wide and 36 high.
        frame = QSize(2 * kFrameBorder, kTitleBarHeight + 2 * kFrameBorder);
    }
    const QSize size = SizeWithinArea(window.size(), area.size(), frame, window.minimumSize());
    // The size fits, so the window is centred with its frame: in an area 1000 wide, a 600 window
    // with a 4 frame starts 198 from the left. A window whose size had to change goes to the top
    // left corner instead.
    if (size == window.size()) {
        window.move(area.left() + (area.width() - size.width() - frame.width()) / 2,
                    area.top() + (area.height() - size.height() - frame.height()) / 2);
        window.show();
        return;
    }
    window.resize(size);
    window.move(area.topLeft());
    window.show();
}

void CentreOnWorkArea(QWidget& window, bool bringToFront) {
    QScreen* screen =
        window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        const QRect area = screen->availableGeometry();
        const QRect frame = window.frameGeometry();
        window.move(area.left() + (area.width() - frame.width()) / 2,
                    area.top() + (area.height() - frame.height()) / 2);
    }
    if (bringToFront) {
        if (window.isMinimized()) {
            window.showNormal();
        }
        window.show();
        window.raise();
        window.activateWindow();
    }
    // Handlers of pending events run before this returns, so callers must be ready for changes
    // made by them.
    ProcessPendingEvents();
}

void CentreHorizontally(const QWidget& container, QWidget& control) {
    control.move((container.width() - control.width()) / 2, control.y());
}

void MoveCaretToLine(QPlainTextEdit& field, int lineIndex, bool focus) {
    if (!field.toPlainText().isEmpty()) {
        int position = 0;
        QTextBlock block = field.document()->begin();
        for (int k = 0; k < lineIndex && block.isValid(); ++k, block = block.next()) {
            // For the lines "ab" and "cde", index 1 gives position 3, the start of "cde".
            position += block.length();  // the block's characters and its break
        }
        QTextCursor cursor = field.textCursor();
        // characterCount includes the final block's break, so the last valid position is one less.
        // A lineIndex past the end puts the caret at the end of the text.
        cursor.setPosition(std::min(position, field.document()->characterCount() - 1));
        field.setTextCursor(cursor);
    }
    if (focus) {
        field.setFocus();
    }
}

}  // namespace quelvano

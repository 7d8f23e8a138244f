// Small operations on windows and controls that every window shares.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QString>
#include <Qt>

#include <string>
#include <vector>

class QComboBox;
class QPlainTextEdit;
class QWidget;

namespace quelvano {

// The cursor the whole application shows (the arrow when none is set).
Qt::CursorShape ScreenCursor();
void SetScreenCursor(Qt::CursorShape shape);

// Puts the combo box's text first in its list (dropping an entry equal to it
// ignoring case), keeps at most limit entries, and never keeps "cefa" in the
// list. The field keeps the text that was typed.
void AddToComboHistory(int limit, QComboBox& combo);

// Hourglass on and every push and tool button of the window disabled, except
// those named in exempt (";"-separated, case ignored); the next call undoes it.
void ToggleBusyState(QWidget& window, const QString& exempt);

// Lets the toolkit handle what is pending (painting, input, timers, hand-offs
// of workers) and keeps the screen cursor as it was. Does nothing off the main
// thread.
void ProcessPendingEvents();

// Puts the text on the clipboard; does nothing off the main thread.
void CopyToClipboard(const QString& text);
// Files on the clipboard: as text, one path per line as shown, and as a
// text/uri-list of their bytes percent-encoded, which names them exactly even
// when a name is not UTF-8 (file managers paste that list).
void CopyPathsToClipboard(const std::vector<std::string>& paths);
// "file://" and the path's bytes, percent-encoded but for "/".
QByteArray FileUri(const std::string& path);

// Shows a window inside the screen's available area (the screen without its
// panels): at its own size, centred, where that fits; otherwise as large as the
// area allows, at its top left corner, so that nothing at its bottom (the
// status bar, say) is lost below the edge.
void ShowWithinWorkArea(QWidget& window);
// The same inside a given area, in screen coordinates.
void ShowWithinArea(QWidget& window, const QRect& area);
// The size a window of that size may have inside the area, leaving frame
// (the window manager's border and title) around it; never below minimum.
QSize SizeWithinArea(QSize wanted, QSize area, QSize frame, QSize minimum);
// Centres the window on the work area of its screen; with bringToFront it is
// also shown, restored and raised.
void CentreOnWorkArea(QWidget& window, bool bringToFront);
void CentreHorizontally(const QWidget& container, QWidget& control);
// Caret at the start of line lineIndex (line breaks count one character).
void MoveCaretToLine(QPlainTextEdit& field, int lineIndex, bool focus);

bool OnMainThread();

// "Courier New", or the fixed-pitch type that stands in for it.
QFont CourierNewFont();

}  // namespace quelvano

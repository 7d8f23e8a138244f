// The numbered messages of the program and the message box kept in front.
#pragma once

#include <QString>

namespace quelvano {

// The text of message number (0 gives text1 itself; above 32 the "uncoded
// error" text).
QString StandardMessageText(int number, const QString& text1 = {}, const QString& text2 = {});
// "Errore da: " and the program name in double quotes.
QString StandardMessageCaption();

// Shows the message in a modal box with the error icon and returns when the
// user has closed it. The screen cursor is the arrow while the box shows and
// comes back afterwards.
void ShowStandardMessage(int number, const QString& text1 = {}, const QString& text2 = {},
                         bool keepInFront = false);

// A modal box with the caller's caption and flags (TMessageBoxFlag); returns
// the button pressed (TMessageBoxResult). For the developer the application
// is brought to the front every five seconds while the box shows.
int MessageBoxKeptInFront(const QString& text, const QString& caption, int flags);

// A plain information box with one button, captioned with the program's name.
void ShowPlainMessage(const QString& text);

// What the program does with an error no handler of its own catches: the
// error's text in a box, and the program goes on.
void ReportUnexpectedError(const QString& message);

// Raises the active window of the application.
void BringApplicationToFront();

}  // namespace quelvano

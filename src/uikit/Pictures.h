// The program's pictures: the pictures of the tool buttons, taken from the
// desktop's icon theme by their freedesktop names, with our own drawings where
// the theme has none; the logo, the donation button and the program's icon.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace quelvano {

// "edit-copy", "document-print", ... from the theme, else ours.
QIcon ActionIcon(const char* freedesktopName);
// Our own drawing of that name alone (what a desktop without a theme shows).
QIcon OwnActionIcon(const char* freedesktopName);

QIcon ProgramIcon();
QPixmap LogoPicture();
QPixmap DonationPicture();

}  // namespace quelvano

// Printing a list of text lines in a fixed-pitch font, page after page.
#pragma once

#include <QString>
#include <QStringList>

namespace quelvano {

enum class TOrientamentoPagina { opVerticale, opOrizzontale, opAutomatico };

// The orientation the next printing uses; automatic except while a window
// prints with its own.
TOrientamentoPagina& CurrentPageOrientation();

// Landscape for opOrizzontale, and for opAutomatico when a line is longer than
// 80 bytes.
bool PrintsLandscape(TOrientamentoPagina orientation, const QStringList& lines);

// How many lines fit a page of pageHeight printer pixels at lineHeight each,
// the first one a line below the top and 50 pixels kept free at the bottom;
// never so many that the last one would run off the page.
int LinesPerPage(int pageHeight, int lineHeight);

// Asks for a printer and prints the lines as a job with the given title;
// nothing when the user cancels. False when nothing was printed. Every page
// opens with the title and the time of printing and ends with "Pagina N di M".
bool PrintLines(const QString& title, const QStringList& lines);

}  // namespace quelvano

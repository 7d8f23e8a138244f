/*
 * Prints a list of text lines in pages with a heading and a page number. PrintLines lets the user
 * choose a printer, has PrintsLandscape settle the orientation, and divides the page into slots of
 * equal height counted by LinesPerPage. The text of a page and its heading and number are all
 * placed by slot number, so the two functions must agree on that count.
 */
#include "LinePrinting.h"

#include <QApplication>
#include <QDateTime>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

#include "Dialogs.h"
#include "FormUtilities.h"
#include "KetivoMessaggi.h"

namespace quelvano {

namespace {

constexpr int kLeftMargin = 25;
constexpr int kBottomReserve = 50;
constexpr int kLongLineBytes = 80;

}  // namespace

// Returns a reference to one value for the whole process, so a caller that assigns to it changes
// later printings too until it is set back.
TOrientamentoPagina& CurrentPageOrientation() {
    static TOrientamentoPagina orientation = TOrientamentoPagina::opAutomatico;
    return orientation;
}

bool PrintsLandscape(TOrientamentoPagina orientation, const QStringList& lines) {
    switch (orientation) {
        case TOrientamentoPagina::opVerticale:
            return false;
        case TOrientamentoPagina::opOrizzontale:
            return true;
        case TOrientamentoPagina::opAutomatico:
            break;
    }
    // Counts UTF-8 bytes, not characters: 80 letters of which one is "è" make 81 bytes and turn
    // the page, while exactly 80 bytes do not.
    return std::any_of(lines.begin(), lines.end(),
                       [](const QString& line) { return line.toUtf8().size() > kLongLineBytes; });
}

int LinesPerPage(int pageHeight, int lineHeight) {
    // Guards the division below.
    if (lineHeight <= 0) {
        return 1;
    }
    int lines = (pageHeight - kBottomReserve) / lineHeight;
    // At high printer resolutions a line is taller than the 50 pixels kept
    // free, and the last one would be cut by the page's end.
    while (lines > 1 && (lines + 1) * lineHeight > pageHeight) {
        --lines;
    }
    return std::max(lines, 1);
}

bool PrintLines(const QString& title, const QStringList& lines) {
    QPrinter printer(QPrinter::HighResolution);
    if (!Dialogs().ChoosePrinter(QApplication::activeWindow(), printer)) {
        return false;
    }
    // Has to precede the reading of the printer's width and height below, which depend on the
    // orientation.
    printer.setPageOrientation(PrintsLandscape(CurrentPageOrientation(), lines)
                                   ? QPageLayout::Landscape
                                   : QPageLayout::Portrait);
    printer.setDocName(title);
    QPainter painter;
    if (!painter.begin(&printer)) {
        ReportUnexpectedError(QStringLiteral("Impossibile avviare la stampa su \"%1\"")
                                  .arg(printer.outputFileName().isEmpty()
                                           ? printer.printerName()
                                           : printer.outputFileName()));
        return false;
    }
    QFont font = CourierNewFont();
    font.setPointSize(8);
    painter.setFont(font);
    // Taken from the painter after the font is set, so the measures are in the printer's own
    // pixels.
    const QFontMetrics metrics = painter.fontMetrics();
    const int lineHeight = metrics.boundingRect(QStringLiteral("Gg")).height() + 2;
    // Each page: the heading, a blank line, the lines, a blank line, its number.
    const int slots = LinesPerPage(printer.height(), lineHeight);
    // Four slots go to the heading, two blank lines and the page number. With 42 slots, 38 remain:
    // text fills slots 3 to 40, and the number stands in slot 42.
    const int perPage = std::max(slots - 4, 1);
    // Rounds up: 100 lines at 38 a page give 137 / 38 = 3 pages. An empty list still gives one
    // page, with heading and number.
    const qsizetype pages = std::max<qsizetype>((lines.size() + perPage - 1) / perPage, 1);
    const QString printedOn =
        QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    const int right = printer.width() - kLeftMargin;
    const auto baseline = [&](int slot) { return slot * lineHeight + metrics.ascent(); };
    for (qsizetype page = 0; page < pages; ++page) {
        // The painter opens the first page itself; a new page is asked for only before the later
        // ones, or the job would start with a blank sheet.
        if (page > 0) {
            printer.newPage();
        }
        painter.drawText(QPoint(kLeftMargin, baseline(1)), title);
        painter.drawText(QPoint(right - metrics.horizontalAdvance(printedOn), baseline(1)),
                         printedOn);
        const qsizetype first = page * perPage;
        const qsizetype last = std::min<qsizetype>(first + perPage, lines.size());
        for (qsizetype i = first; i < last; ++i) {
            painter.drawText(QPoint(kLeftMargin, baseline(static_cast<int>(i - first) + 3)),
                             lines[i]);
        }
        const QString number = QStringLiteral("Pagina %1 di %2").arg(page + 1).arg(pages);
        painter.drawText(QPoint(right - metrics.horizontalAdvance(number), baseline(slots)),
                         number);
    }
    painter.end();
    return true;
}

}  // namespace quelvano

/*
 * Builds the program's message texts and shows them in modal boxes through Dialogs().
 * ShowStandardMessage takes a number, has StandardMessageText fill in the text, brings the active
 * window forward and then picks one of two kinds of box. ShowPlainMessage and
 * ReportUnexpectedError take a finished text and go through ProgramBox instead. Both ways share
 * the screen cursor: they remember its shape, set the arrow for the time of the box and put the
 * shape back at the end.
 */
#include "KetivoMessaggi.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <array>

#include "Dialogs.h"
#include "FormUtilities.h"
#include "QtText.h"
#include "StartupValues.h"

namespace quelvano {

namespace {

QString Quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The highest valid number, and through it the size of the table below. A new message goes at the
// end of the table together with a higher value here: a surplus entry does not compile, while a
// missing one would give an empty text.
constexpr int kLastMessage = 32;

}  // namespace

QString StandardMessageText(int number, const QString& t1, const QString& t2) {
    const QString lf = QStringLiteral("\n");
    // Must come before the table is indexed; -1 and 33 both end here.
    if (number < 0 || number > kLastMessage) {
        return QStringLiteral("Errore non codificato, rivolgersi a Ketivo");
    }
    // The position in the table is the message number, so inserting or moving an entry renumbers
    // the ones after it. All the texts are built anew on each call with t1 and t2 in place. Number
    // 11 with "a" and "b", for example, names "a" as the source and, on a second line, "b" as the
    // destination.
    const std::array<QString, kLastMessage + 1> table = {
        t1,
        QStringLiteral("Manca compilazione per campo obbligatorio"),
        QStringLiteral("Dato errato o mancante"),
        QStringLiteral("Nome oggetto più lungo di 10 caratteri: ") + t1,
        QStringLiteral("Compilare almeno un CheckBox") + lf + Quoted(t1),
        QStringLiteral("Non ci sono dati da stampare"),
        QStringLiteral("Non ci sono dati da salvare"),
        QStringLiteral("File errato o mancante: ") + lf + Quoted(t1),
        QStringLiteral("File non trasferito o trasferito vuoto: ") + lf + t1,
        QStringLiteral("Devi selezionare almeno un file"),
        QStringLiteral("Impossibile cancellare il file: ") + lf + t1,
        QStringLiteral("Impossibile spostare il file: da: ") + Quoted(t1) + lf +
            QStringLiteral("a: ") + Quoted(t2),
        QStringLiteral("Estensione del file non valida: ") + lf + Quoted(t1),
        QStringLiteral("Non sono consentiti spazi nel nome del file e/o della directory: ") + lf +
            Quoted(t1),
        QStringLiteral("Directory errata o mancante: ") + lf + Quoted(t1),
        QStringLiteral("Drive errato o nessun disco nel drive: ") + lf + Quoted(t1),
        QStringLiteral("Errore durante la ridenomina del file: ") + lf + Quoted(t1) + lf +
            QStringLiteral("in:") + lf + Quoted(t2),
        QStringLiteral("Non è stata digitata nessuna parola da ricercare"),
        QStringLiteral("Stringa ") + Quoted(t1) + QStringLiteral(" non trovata"),
        QStringLiteral("Impossibile cercare oltre l'ultima casella della tabella"),
        QStringLiteral("Selezionare almeno un elemento"),
        QStringLiteral("File di destinazione già esistente: ") + lf + Quoted(t1),
        QStringLiteral("Errore durante la copia del file: ") + lf + Quoted(t1) + lf +
            QStringLiteral("in:") + lf + Quoted(t2),
        QStringLiteral("Impossibile creare il file: ") + lf + Quoted(t1) + lf + lf +
            QStringLiteral("Verificare che non sia già aperto in ZivarEzud"),
        QStringLiteral("Non ci sono altre differenze"),
        QStringLiteral("Errore durante la cancellazione della directory: ") + lf + Quoted(t1),
        QStringLiteral("Errore durante la creazione della directory: ") + lf + Quoted(t1),
        QStringLiteral("Devi inserire qualcosa da cercare !!!"),
        QStringLiteral("Non ci sono altre occorrenze"),
        QStringLiteral("Devi inserire un numero !!!"),
        QStringLiteral("Errore durante la scompattazione del file") + lf + Quoted(t1) +
            QStringLiteral(" in") + lf + lf + Quoted(t2),
        QStringLiteral("Utente non abilitato alla funzione"),
        QStringLiteral("Compilare almeno un RadioButton"),
    };
    return table[static_cast<std::size_t>(number)];
}

QString StandardMessageCaption() {
    return QStringLiteral("Errore da: ") + Quoted(Q(ProgramName()));
}

void BringApplicationToFront() {
    // activeWindow is null when no window of the application has the focus, and then nothing is
    // raised.
    if (QWidget* window = QApplication::activeWindow()) {
        window->raise();
        window->activateWindow();
    }
}

void ShowStandardMessage(int number, const QString& text1, const QString& text2, bool keepInFront) {
    const Qt::CursorShape remembered = ScreenCursor();
    SetScreenCursor(Qt::ArrowCursor);
    const QString text = StandardMessageText(number, text1, text2);
    // A number outside the table still shows its box with the uncoded error text, but the window
    // is not raised first.
    if (number >= 0 && number <= kLastMessage) {
        BringApplicationToFront();
    }
    // The box kept in front gets the text alone, while StandardMessage also receives the number.
    if (keepInFront) {
        MessageBoxKeptInFront(text, StandardMessageCaption(), mbIconError);
    } else {
        Dialogs().StandardMessage(QApplication::activeWindow(), number, text,
                                  StandardMessageCaption(), mbIconError);
    }
    // Pending events run while the arrow is still set. ProcessPendingEvents keeps the cursor it
    // finds, so the remembered shape has to be restored after it.
    ProcessPendingEvents();
    SetScreenCursor(remembered);
}

int MessageBoxKeptInFront(const QString& text, const QString& caption, int flags) {
    // The timer lives on the stack and stops by itself when the box has returned. Its ticks need
    // an event loop, which must be running while the box is open.
    QTimer keeper;
    if (DeveloperMode()) {
        QObject::connect(&keeper, &QTimer::timeout, [] {
            BringApplicationToFront();
            ProcessPendingEvents();
        });
        keeper.start(5000);
    }
    return Dialogs().MessageBox(QApplication::activeWindow(), text, caption, flags);
}

namespace {

// A box captioned with the program's name, the arrow cursor while it shows.
void ProgramBox(const QString& text, int flags) {
    const Qt::CursorShape remembered = ScreenCursor();
    SetScreenCursor(Qt::ArrowCursor);
    // The caption is the bare program name, without the "Errore da: " of the numbered messages,
    // and the active window is not raised first.
    Dialogs().MessageBox(QApplication::activeWindow(), text, Q(ProgramName()), flags);
    SetScreenCursor(remembered);
}

}  // namespace

void ShowPlainMessage(const QString& text) {
    ProgramBox(text, mbOk | mbIconInformation);
}

void ReportUnexpectedError(const QString& message) {
    // The message is shown as it comes, with no number or table involved; PrintLines uses this
    // when a print job cannot start.
    ProgramBox(message, mbIconError);
}

}  // namespace quelvano

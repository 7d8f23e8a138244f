/*
 * Checks the Italian message texts and message boxes shown to the user. One test looks at Qt's own
 * button labels, one compares texts built from a number and two strings, and two open boxes
 * through ScriptedDialogs, which records each box and supplies the answers. The cursor is shared
 * by the whole application, so a test that changes it has to put it back.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>

#include "FormUtilities.h"
#include "KetivoMessaggi.h"
#include "QtText.h"
#include "QtTranslations.h"
#include "ScriptedDialogs.h"
#include "StartupValues.h"

namespace quelvano {
namespace {

// Qt's own dialogs speak the program's language: their buttons are Italian.
TEST(StandardMessages, QtsOwnTextsAreItalian) {
    ASSERT_TRUE(InstallQtTranslations());
    EXPECT_TRUE(InstallQtTranslations());  // a second call changes nothing
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                             QDialogButtonBox::Save);
    // Qt may put an & in a label to mark its shortcut key, so it is removed before comparing.
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')),
              QStringLiteral("Annulla"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Save)->text().remove(QLatin1Char('&')),
              QStringLiteral("Salva"));
}

TEST(StandardMessages, TextsByNumber) {
    // Number 0 gives Text1 unchanged and ignores Text2, while 33 and 100 share one fallback text.
    struct Case {
        int Number;
        QString Text1, Text2, Expected;
    } cases[] = {
        {7, "/tmp/a.odt", "", "File errato o mancante: \n\"/tmp/a.odt\""},
        {4, "Estensioni valide", "", "Compilare almeno un CheckBox\n\"Estensioni valide\""},
        {0, "", "", ""},
        {0, "testo libero", "x", "testo libero"},
        {11, "a", "b", "Impossibile spostare il file: da: \"a\"\na: \"b\""},
        {23, "f", "",
         "Impossibile creare il file: \n\"f\"\n\nVerificare che non sia già aperto in ZivarEzud"},
        {32, "", "", "Compilare almeno un RadioButton"},
        {33, "", "", "Errore non codificato, rivolgersi a Ketivo"},
        {100, "", "", "Errore non codificato, rivolgersi a Ketivo"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StandardMessageText(c.Number, c.Text1, c.Text2), c.Expected) << c.Number;
    }
}

TEST(StandardMessages, BoxHasErrorIconCaptionAndKeepsTheBusyCursor) {
    test::ScriptedDialogs dialogs;
    // Starts as a shape neither check expects, so the test fails if the callback never runs.
    Qt::CursorShape duringBox = Qt::BusyCursor;
    dialogs.OnBox = [&](const test::ScriptedDialogs::Box&) { duringBox = ScreenCursor(); };
    SetScreenCursor(Qt::WaitCursor);
    ShowStandardMessage(7, "/tmp/a.odt");
    EXPECT_EQ(duringBox, Qt::ArrowCursor);
    EXPECT_EQ(ScreenCursor(), Qt::WaitCursor);
    SetScreenCursor(Qt::ArrowCursor);
    // Stops here on a wrong count, because the lines below index Boxes[0].
    ASSERT_EQ(dialogs.Boxes.size(), 1u);
    EXPECT_EQ(dialogs.Boxes[0].Number, 7);
    EXPECT_EQ(dialogs.Boxes[0].Flags, 16);
    EXPECT_EQ(dialogs.Boxes[0].Caption, "Errore da: \"" + Q(ProgramName()) + "\"");
}

TEST(StandardMessages, KeptInFrontReturnsTheButtonPressed) {
    test::ScriptedDialogs dialogs;
    // Answers are used in order, one per box.
    dialogs.Answers = {idYes, idNo};
    EXPECT_EQ(MessageBoxKeptInFront("Vuoi?", "Domanda", 308), idYes);
    EXPECT_EQ(MessageBoxKeptInFront("Vuoi?", "Domanda", 308), idNo);
    // 308 is 4 + 48 + 256: Yes/No, warning icon, second button as default.
    EXPECT_EQ(dialogs.Boxes[1].Flags, mbYesNo | mbIconWarning | mbDefaultButton2);
}

}  // namespace
}  // namespace quelvano

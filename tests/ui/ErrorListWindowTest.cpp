#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "KetivoEmettiErrori.h"
#include "OdfBuilder.h"
#include "QtText.h"
#include "RecordingOpener.h"
#include "ScriptedDialogs.h"
#include "StartupValues.h"
#include "TestDir.h"

namespace quelvano {
namespace {

TEST(ErrorListWindow, SizedToItsLinesWithoutTrailingEmptyOnes) {
    TFormEmettiErrori form;
    form.SetLines({"uno", "due", "tre", "", ""});
    form.FitListWindow();
    EXPECT_EQ(form.Lines(), (QStringList{"uno", "due", "tre"}));
    const int lineHeight = QFontInfo(form.ListaErrori->font()).pixelSize() + 1;
    EXPECT_EQ(form.width(), 300);
    EXPECT_EQ(form.height(), 3 * (lineHeight + 7) + 100);
    EXPECT_EQ(form.BitBtn1->width(), 290);
    EXPECT_EQ(form.BitBtn1->x(), 5);

    // A long line widens the window up to the screen's width less 10.
    const TListWindowSize wide = ListWindowSize({std::string(200, 'x')}, 9, 12, 0, 1024, 768);
    EXPECT_EQ(wide.Width, 1014);
    // Lengths count bytes: "è" is two.
    const TListWindowSize medium =
        ListWindowSize({std::string(98, 'x') + "è"}, 9, 12, 0, 1024, 768);
    EXPECT_EQ(medium.Width, 100 * 7 + 25);
    EXPECT_EQ(ListWindowSize(std::vector<std::string>(200, "x"), 9, 12, 0, 1024, 768).Height, 668);
}

TEST(ErrorListWindow, SavesEveryLineEndedByALineFeed) {
    test::TestDir dir;
    test::ScriptedDialogs dialogs;
    TFormEmettiErrori form;
    // A file name that is not UTF-8 is saved byte for byte.
    form.SetLines(std::vector<std::string>{"Impossibile aprire \"/d/a\xE0.odt\"", "seconda riga"});
    dialogs.SaveNames = {Q(dir.Path("errori.txt"))};
    form.ToolButtonSalvaClick();
    ASSERT_EQ(dialogs.SaveRequests.size(), 1u);
    const TSaveFileRequest& asked = dialogs.SaveRequests[0];
    EXPECT_EQ(asked.Title, "Salvataggio messaggi");
    EXPECT_EQ(asked.Filter, "Files di testo (*.txt);;Tutti i files (*.*)");
    EXPECT_EQ(asked.FileName, Q(ProgramName()) + ".txt");
    EXPECT_TRUE(asked.ConfirmOverwrite);
    EXPECT_EQ(test::ReadFileBytes(dir.Path("errori.txt")),
              "Impossibile aprire \"/d/a\xE0.odt\"\nseconda riga\n");

    QString suffix;
    EXPECT_EQ(ProposedSaveName("EsitoRicerca_prog.Txt", false, "prog", &suffix),
              "EsitoRicerca_prog.Txt");
    EXPECT_EQ(suffix, "Txt");
    EXPECT_EQ(ProposedSaveName("", true, "prog", &suffix), "KETIVO02.txt");

    // Cancelled: nothing written, nothing shown.
    form.ToolButtonSalvaClick();
    EXPECT_TRUE(dialogs.Boxes.empty());
}

TEST(ErrorListWindow, FindFindNextAndCopy) {
    const std::vector<std::string> lines = {"a.odt", "b.PDF", "c.pdf"};
    EXPECT_EQ(FindInList("pdf", lines, 0, -1), 1);
    EXPECT_EQ(FindInList("pdf", lines, 1, 1), 2);
    EXPECT_EQ(FindInList("pdf", lines, 1, 2), -1);
    EXPECT_EQ(FindInList("", lines, 0, -1), -1);

    test::ScriptedDialogs dialogs;
    TFormEmettiErrori form;
    form.SetLines({"a.odt", "b.PDF", "c.pdf"});
    form.show();
    dialogs.Inputs = {QString("pdf")};
    QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(dialogs.InputPrompts.empty());
    QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(dialogs.InputPrompts.size(), 1u);
    EXPECT_EQ(dialogs.InputPrompts[0], "Ricerca nell'elenco|Digita la frase da cercare:");
    EXPECT_EQ(form.ListaErrori->currentRow(), 1);
    form.ToolButtonTrovaSuccClick();
    EXPECT_EQ(form.ListaErrori->currentRow(), 2);
    form.ToolButtonTrovaSuccClick();  // no further match: the selection stays
    EXPECT_EQ(form.ListaErrori->currentRow(), 2);

    form.ToolBtnCopiaClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "a.odt\nb.PDF\nc.pdf\n");
    form.MenuItem1Click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "c.pdf");
    form.BitBtn1->click();
    EXPECT_FALSE(form.isVisible());
}

// A double click opens the document a line names, as written (letter case
// tells files apart); other lines go to the caller's handler.
TEST(ErrorListWindow, DoubleClickOpensTheDocumentTheLineNames) {
    test::TestDir t;
    test::ScriptedDialogs dialogs;
    test::RecordingOpener opener({"xdg-open"});
    const std::string odt = t.File("Doc Anna/Offerta \"2024\".odt");
    const std::string pdf = t.File("Doc Anna/listino - Errore.pdf");
    t.File("DOC ANNA/OFFERTA.ODT");
    const struct {
        std::string Line, Opened;
    } cases[] = {
        {odt, odt},
        {"Errore nell'apertura del file: \"" + pdf + "\"", pdf},
        {"Errore nell'estrazione dei dati da: \"" + odt + "\"", odt},
        {"File con estensione non gestita per le ricerche: \"" + odt + "\"", odt},
        {"Errore anomalo durante la ricerca per il file: " + pdf + " - Errore: disco pieno", pdf},
        {"Errore nella creazione del thread per il file: " + odt, odt},
        {"Errore nell'elaborazione del file " + pdf, pdf},
        {"Nome File:       " + odt, odt},
    };
    for (const auto& c : cases) {
        TFormEmettiErrori form;
        form.SetLines({"prima riga", c.Line});
        form.ListaErrori->setCurrentRow(1);
        form.ListaErroriDblClick();
        EXPECT_EQ(opener.TakeStart(), "xdg-open\n[" + c.Opened + "]\n") << c.Line;
    }

    // Not a file: the handler gets the line, and the window closes when asked.
    TFormEmettiErrori form;
    QStringList handed;
    form.OnOpenLine = [&](const QString& line) { handed.append(line); };
    const std::string upper = t.Root() + "/DOC ANNA/offerta.odt";
    form.SetLines({"Testo messaggio: niente", upper});
    form.show();
    form.ListaErroriDblClick();  // nothing selected
    form.ListaErrori->setCurrentRow(1);
    form.ListaErroriDblClick();
    EXPECT_EQ(handed, QStringList{Q(upper)});
    EXPECT_TRUE(form.isVisible());
    form.CloseAfterOpenLine = true;
    const QPoint first = form.ListaErrori->visualItemRect(form.ListaErrori->item(0)).center();
    QTest::mouseClick(form.ListaErrori->viewport(), Qt::LeftButton, {}, first);
    QTest::mouseDClick(form.ListaErrori->viewport(), Qt::LeftButton, {}, first);
    EXPECT_EQ(handed.size(), 2);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(opener.Started());
    EXPECT_TRUE(dialogs.Boxes.empty());
}

}  // namespace
}  // namespace quelvano

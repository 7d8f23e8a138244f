/*
 * Tests the window that lists messages line by line: how it prints, mails, saves, searches,
 * copies, sizes itself and opens the document a line names. Each test fills a TFormEmettiErrori
 * with SetLines, then calls its handlers or sends it key and mouse events. ScriptedDialogs answers
 * in place of the real dialogs: a test queues the answers before the action and afterwards reads
 * what was asked and which boxes appeared. RecordingOpener likewise records the programs that
 * would be started. Printed output is read back from the PDF as pages of lines, heading first and
 * page number last.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QFontInfo>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "FullDisk.h"
#include "KetivoEmettiErrori.h"
#include "MailParsing.h"
#include "OdfBuilder.h"
#include "PrintedPdf.h"
#include "QtText.h"
#include "RecordingOpener.h"
#include "ScriptedDialogs.h"
#include "StartupValues.h"
#include "TestDir.h"

namespace quelvano {
namespace {

// Every line is different, so a line that is lost, doubled or out of place shows up when the lists
// are compared.
std::vector<std::string> Numbered(int count) {
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "riga %03d", i);
        lines.push_back(line);
    }
    return lines;
}

// The lines printed between each page's heading and its page number.
std::vector<std::string> Joined(const std::vector<std::vector<std::string>>& pages) {
    std::vector<std::string> lines;
    for (const auto& page : pages) {
        // A page with only a heading and a number adds nothing. A shorter one is skipped, because
        // the range from begin + 1 to end - 1 would be invalid.
        if (page.size() >= 2) {
            lines.insert(lines.end(), page.begin() + 1, page.end() - 1);
        }
    }
    return lines;
}

// Every page opens with the caption and the day it was printed, and ends with
// its number among all.
void ExpectHeadingsAndNumbers(const std::vector<std::vector<std::string>>& pages,
                              const std::string& caption) {
    const std::string today = U(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // Guards front() and back() below. It leaves this helper only, so the calling test goes on
        // after a failure.
        ASSERT_GE(pages[i].size(), 2u) << "page " << i + 1;
        // rfind with position 0 can match only at the start, so the heading must begin with the
        // caption; the date may stand anywhere after it.
        EXPECT_EQ(pages[i].front().rfind(caption, 0), 0u) << pages[i].front();
        EXPECT_NE(pages[i].front().find(today), std::string::npos) << pages[i].front();
        EXPECT_EQ(pages[i].back(), "Pagina " + std::to_string(i + 1) + " di " +
                                       std::to_string(pages.size()));
    }
}

TEST(ErrorListWindow, PrintsPageAfterPageWithCtrlP) {
    test::TestDir dir;
    test::ScriptedDialogs dialogs;
    TFormEmettiErrori form;
    form.setWindowTitle("Elenco documenti che non sono riuscito ad aprire");
    std::vector<std::string> lines = Numbered(150);
    // The two empty lines are added to a copy. The original 150 lines remain as what the printout
    // must contain.
    form.SetLines([&] {
        auto withBlanks = lines;
        withBlanks.insert(withBlanks.end(), {"", ""});
        return withBlanks;
    }());

    // Ctrl with Shift prints nothing; a cancelled dialog neither.
    QTest::keyClick(&form, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(dialogs.PrintDialogs, 0);
    // One answer is used up by each print dialog: the first is a cancel, the second a file. The
    // key press with Shift came earlier and must not have opened a dialog at all.
    dialogs.PrintFiles = {std::nullopt, Q(dir.Path("lista.pdf"))};
    QTest::keyClick(&form, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(dialogs.PrintDialogs, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("lista.pdf")));
    QTest::keyClick(&form, Qt::Key_P, Qt::ControlModifier);
    ASSERT_EQ(dialogs.PrintDialogs, 2);

    const auto pages = test::PrintedPages(dir.Path("lista.pdf"));
    ASSERT_GE(pages.size(), 2u);
    ExpectHeadingsAndNumbers(pages, "Elenco documenti che non sono riuscito ad aprire");
    EXPECT_EQ(Joined(pages), lines);  // in order, the empty ones at the end left out
    // This count includes the heading and the page number. All pages but the last must be equally
    // full, so the loop stops before the last one.
    const std::size_t perPage = pages[0].size();
    for (std::size_t i = 0; i + 1 < pages.size(); ++i) {
        EXPECT_EQ(pages[i].size(), perPage) << "page " << i + 1;
    }
    EXPECT_FALSE(test::PrintedLandscape(dir.Path("lista.pdf")));
    // Printing must leave the shared page orientation on automatic, or the next printout would
    // inherit it.
    EXPECT_EQ(CurrentPageOrientation(), TOrientamentoPagina::opAutomatico);

    // A list that fills its page exactly leaves no empty page after it.
    TFormEmettiErrori full;
    // Two of the lines on a full page are its heading and its number, so perPage - 2 list lines
    // fill it exactly.
    full.SetLines(Numbered(static_cast<int>(perPage) - 2));
    dialogs.PrintFiles = {Q(dir.Path("piena.pdf"))};
    full.ToolBtnStampaClick();
    EXPECT_EQ(test::PrintedPages(dir.Path("piena.pdf")).size(), 1u);
    // The page count is also taken from pdfinfo, which counts a page even if it has no text on it.
    EXPECT_NE(test::CommandOutput("/usr/bin/pdfinfo '" + dir.Path("piena.pdf") + "'")
                  .find("Pages:           1\n"),
              std::string::npos);
}

TEST(ErrorListWindow, PageOrientationOfEachPrint) {
    test::TestDir dir;
    test::ScriptedDialogs dialogs;
    // 81 characters, one more than the longest line that automatic orientation still prints
    // upright; the fourth case has exactly 80.
    const std::string longLine = std::string(80, 'x') + "y";
    struct Case {
        TOrientamentoPagina Orientation;
        std::vector<std::string> Lines;
        bool Landscape;
    };
    // The order matters: an automatic print of a short line follows a forced landscape one, and
    // would come out landscape if the earlier choice lingered. The last case shows that a forced
    // upright page stays upright even for a long line.
    const std::vector<Case> cases = {
        {TOrientamentoPagina::opOrizzontale, {"breve"}, true},  // a report
        {TOrientamentoPagina::opAutomatico, {"breve"}, false},  // the error list right after it
        {TOrientamentoPagina::opAutomatico, {"breve", longLine}, true},
        {TOrientamentoPagina::opAutomatico, {std::string(80, 'x')}, false},
        {TOrientamentoPagina::opVerticale, {longLine}, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string pdf = dir.Path("stampa" + std::to_string(++n) + ".pdf");
        TFormEmettiErrori form;
        form.SetLines(c.Lines);
        form.PrintOrientation = c.Orientation;
        dialogs.PrintFiles = {Q(pdf)};
        form.ToolBtnStampaClick();
        EXPECT_EQ(test::PrintedLandscape(pdf), c.Landscape) << "case " << n;
        // The long line must come back whole and as a single line, in both orientations.
        EXPECT_EQ(Joined(test::PrintedPages(pdf)), c.Lines) << "case " << n;
    }
    EXPECT_EQ(LinesPerPage(1000, 20), 47);    // (1000 - 50) / 20
    // The plain division would be (13000 - 50) / 150 = 86, so the result has to be one less than
    // that.
    EXPECT_EQ(LinesPerPage(13000, 150), 85);  // 86 would end below the page
}

TEST(ErrorListWindow, MailsItsCaptionAndLines) {
    test::TestDir temp;
    test::ScriptedDialogs dialogs;
    const TStartupValues saved = StartupValues();
    TStartupValues values = saved;
    // Root() has no final "/", and the program puts file names straight after this value. The
    // message file thus lands in the test's folder and is removed with it.
    values.TempDirectory = temp.Root() + "/";
    SetStartupValues(values);
    test::RecordingOpener opener;
    TFormEmettiErrori form;
    form.setWindowTitle("Elenco documenti che non sono riuscito ad aprire");
    form.SetLines({"/docs/a.pdf - Errore", "/docs/b.odt - Errore"});
    form.findChild<QToolButton*>("ToolButton1")->click();
    // The shared values are put back before the first ASSERT, which could otherwise leave the
    // function with a temporary folder that is about to be deleted.
    SetStartupValues(saved);
    const std::string started = opener.TakeStart();
    ASSERT_EQ(started.rfind("xdg-open\n[" + temp.Root() + "/", 0), 0u) << started;
    // "xdg-open\n[" is 10 characters long and the closing "]\n" is 2, so the path is what remains
    // after taking off 12.
    const std::string file = started.substr(10, started.size() - 12);
    const test::ParsedMail mail = test::ParseMail(test::ReadFileBytes(file));
    EXPECT_EQ(mail.Subject, "Elenco documenti che non sono riuscito ad aprire");
    EXPECT_EQ(mail.Body, "/docs/a.pdf - Errore\n/docs/b.odt - Errore\n\n");
}

TEST(ErrorListWindow, SizedToItsLinesWithoutTrailingEmptyOnes) {
    TFormEmettiErrori form;
    form.SetLines({"uno", "due", "tre", "", ""});
    form.FitListWindow();
    EXPECT_EQ(form.Lines(), (QStringList{"uno", "due", "tre"}));
    const int lineHeight = QFontInfo(form.ListaErrori->font()).pixelSize() + 1;
    EXPECT_EQ(form.width(), 300);
    // Each of the three lines takes the line height plus 7, and 100 is added for the rest of the
    // window. With a 12 pixel font that is 3 * (13 + 7) + 100 = 160.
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
    // The height is limited too, to the screen's 768 less 100. Two hundred lines would need far
    // more.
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
    // A name that already has an extension is kept, and the suffix is reported with its letter
    // case as written. With no name, the default one for this flag is proposed.
    EXPECT_EQ(ProposedSaveName("EsitoRicerca_prog.Txt", false, "prog", &suffix),
              "EsitoRicerca_prog.Txt");
    EXPECT_EQ(suffix, "Txt");
    EXPECT_EQ(ProposedSaveName("", true, "prog", &suffix), "KETIVO02.txt");

    // Cancelled: nothing written, nothing shown.
    form.ToolButtonSalvaClick();
    EXPECT_TRUE(dialogs.Boxes.empty());
}

TEST(ErrorListWindow, AFullDiskKeepsThePreviousFile) {
    test::TestDir dir;
    test::FullDisk disk(dir.Path("disco"));
    if (!disk.Available()) {
        GTEST_SKIP() << "a small file system needs root to be mounted";
    }
    test::ScriptedDialogs dialogs;
    TFormEmettiErrori form;
    // Each line is 38 bytes and a line feed, 78000 bytes in all, far more than the space left
    // below.
    form.SetLines(std::vector<std::string>(2000, "/documenti/un file che non si apre.odt"));
    // Written while there is still room: the earlier file must exist before the disk is filled.
    test::WriteFileBytes(disk.Path("errori.txt"), "precedente\n");
    disk.Fill(8192);  // room for a part of the list
    dialogs.SaveNames = {Q(disk.Path("errori.txt"))};
    form.ToolButtonSalvaClick();
    ASSERT_EQ(dialogs.Boxes.size(), 1u);
    EXPECT_TRUE(dialogs.Boxes[0].Text.startsWith(
        Q("Impossibile scrivere il file \"" + disk.Path("errori.txt") + "\": ")))
        << U(dialogs.Boxes[0].Text);
    // The failed save had already begun, yet the old contents are intact and no partial or
    // temporary file is left beside them.
    EXPECT_EQ(test::ReadFileBytes(disk.Path("errori.txt")), "precedente\n");
    EXPECT_EQ(disk.Names(), std::vector<std::string>{"errori.txt"});
}

TEST(ErrorListWindow, FindFindNextAndCopy) {
    const std::vector<std::string> lines = {"a.odt", "b.PDF", "c.pdf"};
    // The third argument is 0 to search from the top and 1 to go on after the row given last.
    // Letter case is ignored, so "pdf" finds "b.PDF" at row 1. There is no wrapping round: after
    // row 2 the answer is -1, as it is for an empty phrase.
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
    // The copy button takes the whole list, each line ended by a line feed; the menu entry below
    // takes only the selected line, without one.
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
    // The names are chosen to mislead a search for the path within a line: this one contains
    // quotes, which also enclose paths in some messages, and the next contains " - Errore", which
    // also follows a path in others.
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
    // On disk this name exists only in capitals. A comparison that ignored letter case would open
    // that file, whereas here the line has to go to the handler.
    const std::string upper = t.Root() + "/DOC ANNA/offerta.odt";
    form.SetLines({"Testo messaggio: niente", upper});
    form.show();
    form.ListaErroriDblClick();  // nothing selected
    form.ListaErrori->setCurrentRow(1);
    form.ListaErroriDblClick();
    // Holding just one line also shows that the double click with nothing selected did not reach
    // the handler.
    EXPECT_EQ(handed, QStringList{Q(upper)});
    EXPECT_TRUE(form.isVisible());
    form.CloseAfterOpenLine = true;
    const QPoint first = form.ListaErrori->visualItemRect(form.ListaErrori->item(0)).center();
    // A real double click begins with a single one, which here moves the selection to the first
    // row. Both go to the viewport, since visualItemRect gives its positions there.
    QTest::mouseClick(form.ListaErrori->viewport(), Qt::LeftButton, {}, first);
    QTest::mouseDClick(form.ListaErrori->viewport(), Qt::LeftButton, {}, first);
    EXPECT_EQ(handed.size(), 2);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(opener.Started());
    EXPECT_TRUE(dialogs.Boxes.empty());
}

}  // namespace
}  // namespace quelvano

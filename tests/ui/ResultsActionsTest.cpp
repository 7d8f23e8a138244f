// What the user does with the found documents: sorting by a title click, the
// hint, opening a document or its folder, the report and the CSV file.
#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QMimeData>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "ArchiveBuilder.h"
#include "BuildPaths.h"
#include "MemberCopies.h"
#include "PdfBuilder.h"
#include "FullDisk.h"
#include "KetivoEmettiErrori.h"
#include "MainWindowFixture.h"
#include "OdfBuilder.h"
#include "TextCache.h"
#include "PrintedPdf.h"
#include "QtText.h"
#include "Quelvano_Unit.h"
#include "RecordingOpener.h"
#include "ResultsTable.h"
#include "ScriptedDialogs.h"
#include "StartupValues.h"
#include "TCheckGroup.h"
#include "TestDir.h"

namespace quelvano {
namespace {

class ResultsActions : public test::MainWindowFixture {
protected:
    void Add(const std::string& path, const std::string& date, const std::string& size,
             const std::string& title = "") {
        form_->AppendResultRow(
            {.FileName = path, .LastModified = date, .SizeText = size, .Title = title});
    }
    // Four documents; the second and the fourth have the same date and size.
    void AddFour() {
        Add(b_, "31/12/2025 23:59:59", "13.350", "Titolo B");
        Add(dir_.Path("d/A.txt"), "01/01/2026 00:00:00", "9.509");
        Add(dir_.Path("d/c.pdf"), "15/06/2024 12:00:00", "1.437.026");
        Add(dir_.Path("e/a.odt"), "01/01/2026 00:00:00", "9.509");
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (int r = 1; r < form_->TabellaEsiti->RowCount(); ++r) {
            names.push_back(form_->TabellaEsiti->Cell(1, r));
        }
        return names;
    }
    // The arrows of the first six columns (the others are hidden).
    std::vector<int> Arrows() const {
        std::vector<int> images;
        for (int c = 0; c < 6; ++c) {
            images.push_back(form_->TabellaEsiti->TitleImageIndex(c));
        }
        return images;
    }
    void ClickTitle(int column) {
        QHeaderView* header = form_->TabellaEsiti->horizontalHeader();
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
    }
    QPoint CellCentre(int column, int row) const {
        const QAbstractItemModel* model = form_->TabellaEsiti->model();
        return form_->TabellaEsiti->visualRect(model->index(row - 1, column)).center();
    }
    void DoubleClickRow(int row) {
        QWidget* viewport = form_->TabellaEsiti->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, CellCentre(1, row));
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, CellCentre(1, row));
    }

    std::string b_ = dir_.File("d/b.odt");
};

TEST_F(ResultsActions, TitleClicksSortKeepTheSelectionAndShowTheArrow) {
    using List = std::vector<std::string>;
    AddFour();
    form_->TabellaEsiti->SelectRow(1);  // b.odt

    ClickTitle(4);  // sizes as numbers, ascending; equal ones keep their order
    EXPECT_EQ(Names(), (List{"A.txt", "a.odt", "b.odt", "c.pdf"}));
    EXPECT_EQ(Arrows(), (std::vector<int>{-1, -1, -1, -1, 2, -1}));
    EXPECT_EQ(form_->TabellaEsiti->Cell(1, form_->TabellaEsiti->CurrentRow()), "b.odt");
    ClickTitle(4);
    EXPECT_EQ(Names(), (List{"c.pdf", "b.odt", "A.txt", "a.odt"}));
    EXPECT_EQ(Arrows(), (std::vector<int>{-1, -1, -1, -1, 1, -1}));

    ClickTitle(3);  // newest first across the year's end, then oldest first
    EXPECT_EQ(Names(), (List{"A.txt", "a.odt", "b.odt", "c.pdf"}));
    EXPECT_EQ(Arrows(), (std::vector<int>{-1, -1, -1, 1, -1, -1}));
    ClickTitle(3);
    EXPECT_EQ(Names(), (List{"c.pdf", "b.odt", "A.txt", "a.odt"}));
    EXPECT_EQ(Arrows(), (std::vector<int>{-1, -1, -1, 2, -1, -1}));
    EXPECT_EQ(form_->TabellaEsiti->Cell(1, form_->TabellaEsiti->CurrentRow()), "b.odt");

    ClickTitle(1);  // letter case ignored: "a.odt" and "A.txt" by what follows
    EXPECT_EQ(Names(), (List{"a.odt", "A.txt", "b.odt", "c.pdf"}));
    ClickTitle(2);
    ClickTitle(1);  // the state of "Nome" was cleared: ascending again
    EXPECT_EQ(Names(), (List{"a.odt", "A.txt", "b.odt", "c.pdf"}));
    EXPECT_EQ(Arrows(), (std::vector<int>{-1, 2, -1, -1, -1, -1}));

    // During a run nothing moves, not even an arrow.
    form_->SearchRunning = true;
    ClickTitle(1);
    EXPECT_EQ(Names(), (List{"a.odt", "A.txt", "b.odt", "c.pdf"}));
    EXPECT_EQ(Arrows(), (std::vector<int>{-1, 2, -1, -1, -1, -1}));
    form_->SearchRunning = false;

    // A new search shows its rows as they were found, and no arrow: the first
    // click on a title then sorts as a first click does.
    form_->ComboDirOoo->setEditText(Q(dir_.Path("d")));
    form_->ComboStrDaCerc->setEditText("niente");
    form_->btnIniziaRicerca->click();
    EXPECT_EQ(Arrows(), (std::vector<int>{-1, -1, -1, -1, -1, -1}));
    AddFour();
    ClickTitle(1);
    EXPECT_EQ(Arrows(), (std::vector<int>{-1, 2, -1, -1, -1, -1}));
    EXPECT_EQ(Names(), (List{"a.odt", "A.txt", "b.odt", "c.pdf"}));
    form_->TabellaEsiti->SetRowCount(1);
    ClickTitle(2);  // no rows: nothing
    EXPECT_EQ(Arrows(), (std::vector<int>{-1, 2, -1, -1, -1, -1}));
}

TEST_F(ResultsActions, TwoIdenticalRowsSelectTheFirstAfterTheSort) {
    Add(b_, "01/01/2026 00:00:00", "2");
    Add(b_, "01/01/2026 00:00:00", "2");
    Add(dir_.Path("d/a.odt"), "01/01/2026 00:00:00", "1");
    form_->TabellaEsiti->SelectRow(2);
    ClickTitle(4);
    EXPECT_EQ(form_->TabellaEsiti->CurrentRow(), 2);
    ClickTitle(4);
    EXPECT_EQ(form_->TabellaEsiti->CurrentRow(), 1);
}

// What the grid's tooltip asks for at a point: the title of the row there.
TEST_F(ResultsActions, HintIsTheDocumentTitle) {
    AddFour();
    TStringGrid& grid = *form_->TabellaEsiti;
    const auto hint = [&](const QPoint& at) {
        return grid.model()->data(grid.indexAt(at), Qt::ToolTipRole).toString();
    };
    EXPECT_EQ(hint(CellCentre(0, 1)), "Titolo B");
    EXPECT_EQ(hint(CellCentre(3, 1)), "Titolo B");
    EXPECT_EQ(hint(CellCentre(0, 2)), "");                          // no title, no hint
    EXPECT_EQ(hint(QPoint(5, grid.viewport()->height() - 2)), "");  // below the rows
    ClickTitle(4);                                                  // the hint follows its row
    EXPECT_EQ(hint(CellCentre(0, 3)), "Titolo B");
}

TEST_F(ResultsActions, DoubleClickOpensTheDocumentAndCopiesTheSearchText) {
    test::RecordingOpener opener({"xdg-open"});
    QApplication::clipboard()->setText("prima");
    form_->TabellaEsitiDblClick();  // no rows: nothing, clipboard untouched
    EXPECT_EQ(QApplication::clipboard()->text(), "prima");

    AddFour();
    form_->ComboStrDaCerc->setEditText("fornitura");
    DoubleClickRow(1);
    EXPECT_EQ(opener.TakeStart(), "xdg-open\n[" + b_ + "]\n");
    EXPECT_EQ(QApplication::clipboard()->text(), "fornitura");
    EXPECT_TRUE(dialogs_.Boxes.empty());

    DoubleClickRow(3);  // gone from the disk
    ASSERT_EQ(dialogs_.Boxes.size(), 1u);
    EXPECT_EQ(dialogs_.Boxes[0].Number, 7);
    EXPECT_EQ(dialogs_.Boxes[0].Text,
              Q("File errato o mancante: \n\"" + dir_.Path("d/c.pdf") + "\""));

    // No opener anywhere: said once, and the program goes on with its rows.
    opener.Install({});
    DoubleClickRow(1);
    ASSERT_EQ(dialogs_.Boxes.size(), 2u);
    EXPECT_EQ(dialogs_.Boxes[1].Number, 0);
    EXPECT_EQ(dialogs_.Boxes[1].Text,
              "Errore nella codifica del comando, contattare il programmatore !!!");
    EXPECT_EQ(form_->TabellaEsiti->RowCount(), 5);
    EXPECT_TRUE(form_->isVisible());
}

// Where the text was found: the hint, the strip under the grid, and a PDF
// opened at its page by the viewers that take one.
TEST_F(ResultsActions, ThePlaceOfTheTextInTheHintTheStripAndTheViewer) {
    const std::string pdf = dir_.File("d/manuale.pdf", "%PDF-1.4");
    TResultRow row{.FileName = pdf, .LastModified = "01/01/2026 00:00:00", .SizeText = "8"};
    row.Found = {{TPlaceKind::Page, 12, {}}, MakeSnippet("tra le <parole> & intorno", 7, 8, false)};
    form_->AppendResultRow(row);
    Add(b_, "31/12/2025 23:59:59", "13.350", "Titolo B");
    TStringGrid& grid = *form_->TabellaEsiti;
    const auto hint = [&](int r) {
        return grid.model()->data(grid.indexAt(CellCentre(0, r)), Qt::ToolTipRole).toString();
    };
    EXPECT_EQ(hint(1), "Pagina 12: …tra le <parole> & intorno");
    EXPECT_EQ(hint(2), "Titolo B");
    EXPECT_EQ(form_->lblLuogo->text(), "");
    grid.SelectRow(1);
    EXPECT_EQ(form_->lblLuogo->text(),
              "<b>Pagina 12</b>: …tra le <b>&lt;parole&gt;</b> &amp; intorno");
    grid.SelectRow(2);
    EXPECT_EQ(form_->lblLuogo->text(), "");

    // The exports keep their five columns.
    EXPECT_EQ(grid.ShownColumns(), (std::vector<int>{0, 1, 2, 3, 4}));

    form_->ComboStrDaCerc->setEditText("PAROLE");
    test::RecordingOpener opener({"xdg-open", "evince"});
    opener.SetPdfViewer("org.gnome.Evince.desktop", "evince %U");
    DoubleClickRow(1);
    EXPECT_EQ(opener.TakeStart(), "evince\n[--page-index=12]\n[--find=<parole>]\n[" + pdf + "]\n");
    EXPECT_EQ(QApplication::clipboard()->text(), "PAROLE");

    // A viewer that takes no page, or no viewer: opened as any document.
    opener.SetPdfViewer("visore.desktop", "/opt/visore/bin/visore --nuovo %f");
    DoubleClickRow(1);
    EXPECT_EQ(opener.TakeStart(), "xdg-open\n[" + pdf + "]\n");
    DoubleClickRow(2);
    EXPECT_EQ(opener.TakeStart(), "xdg-open\n[" + b_ + "]\n");
    EXPECT_TRUE(dialogs_.Boxes.empty());
}

// A member of an archive is listed in the archive's folder and opened from a
// private copy (a PDF at its page), its folder too; the copies go when the
// program ends, or at the next start after a run that could not remove them.
TEST_F(ResultsActions, AMemberOfAnArchiveOpensFromAPrivateCopy) {
    test::TestDir runtime;
    ::setenv("XDG_RUNTIME_DIR", runtime.Root().c_str(), 1);
    test::WriteTextPdf(dir_.Path("manuale.pdf"), {"una pagina"});
    const std::string zip = dir_.Path("d/gara.zip");
    test::WriteArchive(zip, "zip", "",
                       {{"../../offerta/manuale.pdf", test::ReadFileBytes(dir_.Path("manuale.pdf"))},
                        {"interno.tar", ""}});
    TResultRow row{.FileName = zip, .LastModified = "01/01/2026 00:00:00", .SizeText = "8"};
    row.Member = "../../offerta/manuale.pdf";
    row.Found = {{TPlaceKind::Page, 1, {}}, MakeSnippet("una pagina", 4, 6, true)};
    form_->AppendResultRow(row);
    row.Member = "manca.pdf";
    row.Found = {};
    form_->AppendResultRow(row);
    EXPECT_EQ(form_->TabellaEsiti->Cell(0, 1), dir_.Path("d"));
    EXPECT_EQ(form_->TabellaEsiti->Cell(1, 1), "gara.zip//../../offerta/manuale.pdf");
    EXPECT_EQ(form_->TabellaEsiti->Cell(2, 1), "pdf");

    test::RecordingOpener opener({"xdg-open", "evince"});
    opener.SetPdfViewer("org.gnome.Evince.desktop", "evince %U");
    DoubleClickRow(1);
    const std::string own = MemberCopiesFolder() + "/" + std::to_string(::getpid());
    const std::string copy = own + "/1/manuale.pdf";
    EXPECT_EQ(opener.TakeStart(), "evince\n[--page-index=1]\n[--find=pagina]\n[" + copy + "]\n");
    EXPECT_EQ(test::ReadFileBytes(copy), test::ReadFileBytes(dir_.Path("manuale.pdf")));
    struct stat status;
    ASSERT_EQ(::stat(MemberCopiesFolder().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    form_->TabellaEsiti->SelectRow(1);
    form_->mnuApriDirClick();
    EXPECT_NE(opener.TakeStart().find(own + "/2"), std::string::npos);
    // A member no longer there is said, and nothing opens.
    DoubleClickRow(2);
    ASSERT_EQ(dialogs_.Boxes.size(), 1u);
    EXPECT_NE(dialogs_.Boxes[0].Text.indexOf("documento non più presente nell'archivio"), -1)
        << U(dialogs_.Boxes[0].Text);
    EXPECT_EQ(opener.TakeStart(), "");
    // Left behind by a run that no longer runs: removed at a start.
    const std::string left = MemberCopiesFolder() + "/999999999";
    std::filesystem::create_directories(left + "/1");
    RemoveLeftMemberCopies();
    EXPECT_FALSE(std::filesystem::exists(left));
    EXPECT_TRUE(std::filesystem::exists(copy));
    RemoveOwnMemberCopies();
    EXPECT_FALSE(std::filesystem::exists(own));
    ::unsetenv("XDG_RUNTIME_DIR");
}

// An opener that fails (no application for the kind, a broken desktop) is no
// longer silent: message 0 names the document and gives the opener's words;
// one that cannot even be started says so too.
TEST_F(ResultsActions, AnOpenerThatFailsIsHeard) {
    AddFour();
    test::RecordingOpener opener({"xdg-open"});
    opener.AddProgram("xdg-open",
                      "echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3");
    DoubleClickRow(1);
    QElapsedTimer waited;
    waited.start();
    while (dialogs_.Boxes.empty() && waited.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    ASSERT_EQ(dialogs_.Boxes.size(), 1u);
    EXPECT_EQ(dialogs_.Boxes[0].Number, 0);
    EXPECT_EQ(dialogs_.Boxes[0].Text,
              Q("Impossibile aprire \"" + b_ + "\"\n\nxdg-open: no method available for opening '" +
                b_ + "'\n(uscita 3)"));

    // A folder, with an opener that is there but cannot be started (its
    // interpreter is missing): the system's reason at once.
    std::ofstream(opener.Bin() + "/xdg-open") << "#!/nessun/interprete\n";
    dialogs_.Boxes.clear();
    form_->TabellaEsiti->SelectRow(1);
    form_->mnuApriDir->trigger();
    ASSERT_EQ(dialogs_.Boxes.size(), 1u);
    EXPECT_EQ(dialogs_.Boxes[0].Number, 0);
    EXPECT_TRUE(dialogs_.Boxes[0].Text.startsWith(Q("Impossibile aprire \"" + b_ + "\"\n\n")))
        << U(dialogs_.Boxes[0].Text);
    EXPECT_TRUE(dialogs_.Boxes[0].Text.contains("No such file or directory"))
        << U(dialogs_.Boxes[0].Text);
}

// "Copia percorso" puts the selected documents' paths on the clipboard, one
// per line, in the grid's order.
TEST_F(ResultsActions, CopyThePathsOfTheSelectedDocuments) {
    form_->mnuCopiaPercorso->trigger();
    ASSERT_EQ(dialogs_.Boxes.size(), 1u);
    EXPECT_EQ(dialogs_.Boxes[0].Number, 20);
    EXPECT_TRUE(form_->PopupMenu1->actions().contains(form_->mnuCopiaPercorso));
    EXPECT_EQ(form_->mnuCopiaPercorso->text(), "Copia percorso");

    AddFour();
    form_->TabellaEsiti->SelectRow(3);
    form_->mnuCopiaPercorso->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Q(dir_.Path("d/c.pdf")));
    form_->TabellaEsiti->selectionModel()->select(form_->TabellaEsiti->model()->index(0, 0),
                                                  QItemSelectionModel::Select |
                                                      QItemSelectionModel::Rows);
    form_->mnuCopiaPercorso->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Q(b_ + "\n" + dir_.Path("d/c.pdf")));
    EXPECT_EQ(dialogs_.Boxes.size(), 1u);

    // A name that is not UTF-8 (a Latin-1 "Città.txt") goes as its own bytes
    // in the list of files, which names the file that exists.
    const std::string latin1 = dir_.File("d/Citt\xE0 nuova.txt", "x");
    form_->TabellaEsiti->SetRowCount(1);
    Add(latin1, "01/01/2026 00:00:00", "1");
    form_->TabellaEsiti->SelectRow(1);
    form_->mnuCopiaPercorso->trigger();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    const QByteArray uri = data->data("text/uri-list").trimmed();
    EXPECT_EQ(uri.toStdString(), "file://" + QByteArray::fromStdString(dir_.Path("d/"))
                                                  .toPercentEncoding("/")
                                                  .toStdString() +
                                     "Citt%E0%20nuova.txt");
    EXPECT_EQ(QByteArray::fromPercentEncoding(uri.mid(7)).toStdString(), latin1);
}

// Emptying the text cache says how much text it holds and asks first; an
// empty cache is said to be so.
TEST_F(ResultsActions, EmptyingTheTextCacheAsksFirst) {
    const std::string pdf = dir_.File("d/m.pdf", "%PDF");
    SetTextCache(std::make_unique<TTextCache>(dir_.Path("cache"), 1u << 30));
    const TTextCacheKey key = *TextCacheKeyFor(pdf, "conv");
    CurrentTextCache()->Store(key, {true, "", std::string(150000, 'x')});
    const std::uint64_t size = TextCacheSize();
    ASSERT_EQ(size, 150000u);

    dialogs_.Answers = {idNo};
    form_->mnuSvuotaCache->trigger();
    ASSERT_EQ(dialogs_.Boxes.size(), 1u);
    EXPECT_TRUE(dialogs_.Boxes[0].Text.startsWith("La cache contiene 150,0 kB di testo estratto dai documenti"))
        << U(dialogs_.Boxes[0].Text);
    EXPECT_EQ(TextCacheSize(), size);  // No: kept

    dialogs_.Answers = {idYes};
    form_->mnuSvuotaCache->trigger();
    EXPECT_EQ(TextCacheSize(), 0u);
    ASSERT_EQ(dialogs_.Boxes.size(), 3u);
    EXPECT_EQ(dialogs_.Boxes[2].Text, "La cache dei testi estratti è vuota.");

    form_->mnuSvuotaCache->trigger();
    ASSERT_EQ(dialogs_.Boxes.size(), 4u);
    EXPECT_EQ(dialogs_.Boxes[3].Text, "La cache dei testi estratti è già vuota.");
    SetTextCache(nullptr);
}

TEST_F(ResultsActions, OpenTheFolderOfTheSelectedDocument) {
    test::RecordingOpener opener({"nautilus", "xdg-open"}, {"", "", "", "XFCE"});
    form_->mnuApriDir->trigger();
    ASSERT_EQ(dialogs_.Boxes.size(), 1u);
    EXPECT_EQ(dialogs_.Boxes[0].Number, 20);
    EXPECT_EQ(dialogs_.Boxes[0].Text, "Selezionare almeno un elemento");

    AddFour();
    form_->TabellaEsiti->SelectRow(3);  // the document is gone; its folder is there
    form_->mnuApriDir->trigger();
    EXPECT_EQ(opener.TakeStart(), "xdg-open\n[" + dir_.Path("d/") + "]\n");
    test::RecordingOpener::SetDesktop({"", "", "", "GNOME"});
    form_->mnuApriDir->trigger();
    EXPECT_EQ(opener.TakeStart(), "nautilus\n[" + dir_.Path("d/") + "]\n");
    form_->TabellaEsiti->SelectRow(4);  // folder e/ does not exist: nothing
    form_->mnuApriDir->trigger();
    EXPECT_FALSE(opener.Started());
    EXPECT_EQ(dialogs_.Boxes.size(), 1u);
}

TEST_F(ResultsActions, NothingToExportSaysSo) {
    form_->tbEsporta->click();
    form_->tbSalvaCsv->click();
    ASSERT_EQ(dialogs_.Boxes.size(), 2u);
    for (const auto& box : dialogs_.Boxes) {
        EXPECT_EQ(box.Number, 6);
        EXPECT_EQ(box.Text, "Non ci sono dati da salvare");
    }
    EXPECT_EQ(dialogs_.ModalCount, 0);
}

TEST_F(ResultsActions, ReportOfTheSearchInTheGridsOrder) {
    const std::string docs = dir_.Dir("docs");
    test::WriteOdt(docs + "/offerta.odt", "<text:p>Offerta per la fornitura, lunga lunga</text:p>");
    dir_.File("docs/note.txt", "la fornitura arriva\n");
    dir_.File("docs/sub/altra.txt", "fornitura\n");
    form_->ComboDirOoo->setEditText(Q(docs));
    // Typed with an accent it finds the words without.
    form_->ComboStrDaCerc->setEditText("fornìtura");
    form_->cbIgnoraAccenti->setChecked(true);
    form_->rbTutteLeParole->setChecked(true);
    form_->cbCercaNelleSottoDir->setChecked(false);
    form_->cbSistTab->setChecked(false);
    form_->btnIniziaRicerca->click();
    ASSERT_EQ(form_->TabellaEsiti->RowCount(), 3);
    ClickTitle(4);  // note.txt is the smaller

    std::vector<std::string> lines;
    QString caption, saveName;
    TOrientamentoPagina orientation = TOrientamentoPagina::opAutomatico;
    dialogs_.OnModal = [&](QDialog& dialog) {
        auto& list = dynamic_cast<TFormEmettiErrori&>(dialog);
        caption = list.windowTitle();
        saveName = list.DefaultSaveName;
        orientation = list.PrintOrientation;
        for (const QString& line : list.Lines()) {
            lines.push_back(U(line));
        }
        dialogs_.PrintFiles = {Q(dir_.Path("esito.pdf"))};
        list.ToolBtnStampaClick();
    };
    form_->tbEsporta->click();
    EXPECT_TRUE(test::PrintedLandscape(dir_.Path("esito.pdf")));
    const auto printed = test::PrintedPages(dir_.Path("esito.pdf"));
    ASSERT_GE(printed[0].size(), 2u);
    EXPECT_EQ(printed[0][0].rfind("Esito della ricerca", 0), 0u) << printed[0][0];  // the heading
    EXPECT_EQ(printed[0][1], "Directory di partenza: " + docs);
    EXPECT_EQ(caption, "Esito della ricerca");
    EXPECT_EQ(saveName, Q("EsitoRicerca_" + ProgramName() + ".Txt"));
    EXPECT_EQ(orientation, TOrientamentoPagina::opOrizzontale);
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[0], "Directory di partenza: " + docs);
    EXPECT_EQ(lines[1], "Files in cui cercare:  *");
    EXPECT_EQ(lines[2], "Stringa da cercare:    fornìtura");
    EXPECT_EQ(lines[3], "Ignora accenti");  // the two option lines
    EXPECT_EQ(lines[4], "Tutte le parole");
    EXPECT_EQ(lines[5].rfind("Estensioni valide:     .odt .ods .ott", 0), 0u) << lines[5];
    EXPECT_EQ(lines[5].substr(lines[5].size() - 5), " .eml");
    EXPECT_EQ(lines[6].rfind("Files trovati: 2 su 2  -  Durata: ", 0), 0u) << lines[6];
    EXPECT_EQ(lines[7] + lines[8] + lines[9], "");
    // The table: separators, titles, then the rows by size.
    EXPECT_EQ(lines[10], lines[12]);
    EXPECT_EQ(lines[10], lines[15]);
    EXPECT_EQ(lines[11].rfind("| Directory di appartenenza", 0), 0u);
    EXPECT_EQ(lines[11].substr(lines[11].size() - 14), "| Dimensione |");
    EXPECT_NE(lines[13].find("| note.txt "), std::string::npos) << lines[13];
    EXPECT_NE(lines[14].find("| offerta.odt "), std::string::npos) << lines[14];
    for (std::size_t i = 10; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].size(), lines[10].size()) << lines[i];
    }
}

TEST_F(ResultsActions, CsvInTheWorkingFolderAsTheCommandLineWritesIt) {
    const std::string docs = dir_.Dir("docs");
    test::WriteOdt(docs + "/offerta \"2024\".odt", "<text:p>la fornitura</text:p>");
    dir_.File("docs/Lavori in corso/note.txt", "la fornitura arriva\n");
    dir_.File("docs/a;b.txt", "fornitura\n");
    dir_.File("docs/rotto.odt", "non zip");
    const TStartupValues saved = StartupValues();
    TStartupValues mario = saved;
    mario.LoginNameUpper = "MARIO";
    SetStartupValues(mario);
    const std::string cwd = std::filesystem::current_path();
    const std::string out = dir_.Dir("out");
    std::filesystem::current_path(out);

    form_->ComboDirOoo->setEditText(Q(docs));
    form_->ComboStrDaCerc->setEditText("fornitura");
    form_->seNumThreadComp->setValue(1);  // rows in the order of the list
    form_->btnIniziaRicerca->click();
    ASSERT_EQ(form_->TabellaEsiti->RowCount(), 4);

    // The save dialog proposes the usual name in the current folder, then in
    // the folder last chosen; cancelled, nothing is written.
    const std::string name = "EsitoRicerca_" + ProgramName() + "_MARIO.csv";
    const std::string chosen = dir_.Dir("scelta");
    dialogs_.SaveNames = {Q(chosen + "/" + name)};
    form_->tbSalvaCsv->click();
    ASSERT_EQ(dialogs_.SaveRequests.size(), 1u);
    EXPECT_EQ(dialogs_.SaveRequests[0].Title, "Salva tabella in formato CSV");
    EXPECT_EQ(dialogs_.SaveRequests[0].FileName, Q(out + "/" + name));
    EXPECT_EQ(dialogs_.SaveRequests[0].DefaultSuffix, "csv");
    EXPECT_TRUE(dialogs_.SaveRequests[0].ConfirmOverwrite);
    const std::string first = test::ReadFileBytes(chosen + "/" + name);
    EXPECT_FALSE(std::filesystem::exists(out + "/" + name));
    dialogs_.SaveNames = {Q(chosen + "/" + name)};
    form_->tbSalvaCsv->click();
    EXPECT_EQ(dialogs_.SaveRequests.back().FileName, Q(chosen + "/" + name));
    EXPECT_EQ(test::ReadFileBytes(chosen + "/" + name), first);
    ASSERT_EQ(dialogs_.Boxes.size(), 2u);
    EXPECT_EQ(dialogs_.Boxes[0].Number, -1);
    EXPECT_EQ(dialogs_.Boxes[0].Text, Q("File creato: " + chosen + "/" + name));
    EXPECT_EQ(dialogs_.Boxes[1].Text, dialogs_.Boxes[0].Text);
    form_->tbSalvaCsv->click();  // cancelled
    EXPECT_EQ(dialogs_.SaveRequests.size(), 3u);
    EXPECT_EQ(dialogs_.Boxes.size(), 2u);
    EXPECT_NE(first.find("\"offerta \"\"2024\"\".odt\""), std::string::npos) << first;
    EXPECT_NE(first.find("\"" + docs + "/Lavori in corso\";note.txt;txt;"), std::string::npos);

    // The same search from a terminal gives the same bytes.
    const std::string command = std::string(test::kSearchProgram) + " -q -j 1 --csv '" + out +
                                "/terminal.csv' fornitura '" + docs + "' >/dev/null 2>&1";
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 2);  // found, and rotto.odt unreadable
    EXPECT_EQ(test::ReadFileBytes(out + "/terminal.csv"), first);

    // Sorted first: the lines follow the grid.
    ClickTitle(1);
    ClickTitle(1);
    dialogs_.SaveNames = {Q(chosen + "/" + name)};
    form_->tbSalvaCsv->click();
    const std::string sorted = test::ReadFileBytes(chosen + "/" + name);
    EXPECT_LT(sorted.find(";\"offerta "), sorted.find(";note.txt;"));
    EXPECT_LT(sorted.find(";note.txt;"), sorted.find(";\"a;b.txt\";"));

    // A folder that cannot be written to: the error, and no "File creato".
    const std::string gone = dir_.Dir("gone");
    std::filesystem::remove(gone);
    dialogs_.Boxes.clear();
    dialogs_.SaveNames = {Q(gone + "/" + name)};
    form_->tbSalvaCsv->click();
    ASSERT_EQ(dialogs_.Boxes.size(), 1u);
    EXPECT_TRUE(dialogs_.Boxes[0].Text.contains(Q(name))) << U(dialogs_.Boxes[0].Text);
    EXPECT_FALSE(dialogs_.Boxes[0].Text.startsWith("File creato"));

    // A full disk: the error, and the previous file as it was.
    test::FullDisk disk(dir_.Path("disco"));
    if (disk.Available()) {
        test::WriteFileBytes(disk.Path(name), "precedente\n");
        disk.Fill();
        dialogs_.Boxes.clear();
        dialogs_.SaveNames = {Q(disk.Path(name))};
        form_->tbSalvaCsv->click();
        ASSERT_EQ(dialogs_.Boxes.size(), 1u);
        EXPECT_TRUE(dialogs_.Boxes[0].Text.contains(Q(name))) << U(dialogs_.Boxes[0].Text);
        EXPECT_FALSE(dialogs_.Boxes[0].Text.startsWith("File creato"));
        EXPECT_EQ(test::ReadFileBytes(disk.Path(name)), "precedente\n");
        EXPECT_EQ(disk.Names(), std::vector<std::string>{name});
    }

    std::filesystem::current_path(cwd);
    SetStartupValues(saved);
}

}  // namespace
}  // namespace quelvano

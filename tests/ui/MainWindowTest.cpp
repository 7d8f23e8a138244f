#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <map>

#include <filesystem>

#include "BuildPaths.h"
#include "DocumentKinds.h"
#include "FormUtilities.h"
#include "InstallationSettings.h"
#include "KetivoEmettiErrori.h"
#include "KetivoGestCfg.h"
#include "KetivoThread.h"
#include "MainWindowFixture.h"
#include "OdfBuilder.h"
#include "PdfBuilder.h"
#include "PdfConversion.h"
#include "QtText.h"
#include "QuelvanoApplication.h"
#include "Quelvano_Unit.h"
#include "ScriptedDialogs.h"
#include "SearchRunHelpers.h"
#include "StartupValues.h"
#include "TCheckGroup.h"
#include "TestDir.h"

namespace quelvano {
namespace {

class MainWindow : public test::MainWindowFixture {
protected:
    void BeforeWindow() override {
        // PDF documents go to the extractor as built, as in the installed program.
        TInstallationSettings settings;
        settings.Parse(std::string("pdf_extractor_path = ") + test::kPdfExtractorProgram + "\n");
        SetInstallationSettings(settings);
        docs_ = dir_.Dir("docs");
        test::WriteOdt(docs_ + "/offerta.odt", "<text:p>Offerta per la fornitura</text:p>");
        if (!FindPdfToText().empty()) {
            test::WriteTextPdf(docs_ + "/manuale.pdf", {"Manuale della fornitura"});
        }
        dir_.File("docs/note.txt", "prima riga\nla fornitura arriva\n");
        dir_.File("docs/sub/altro.txt", "niente qui\n");
        dir_.File("docs/rotto.odt", "questo non è un archivio");
    }

    void Type(const QString& directories, const QString& text) {
        form_->ComboDirOoo->setEditText(directories);
        form_->ComboStrDaCerc->setEditText(text);
    }
    // Calls the action on the status texts of the run that begin with the
    // prefix (once, or every time).
    void OnStatus(const QString& prefix, std::function<void()> action, bool once = true) {
        auto fired = std::make_shared<bool>(false);
        QObject::connect(form_.get(), &TForm1::StatusChanged, form_.get(),
                         [=](const QString& text) {
                             if ((!once || !*fired) && text.startsWith(prefix)) {
                                 *fired = true;
                                 action();
                             }
                         });
    }
    std::vector<std::string> Column(int column) const {
        std::vector<std::string> cells;
        for (int r = 1; r < form_->TabellaEsiti->RowCount(); ++r) {
            cells.push_back(form_->TabellaEsiti->Cell(column, r));
        }
        std::sort(cells.begin(), cells.end());
        return cells;
    }
    int Expected() const { return FindPdfToText().empty() ? 2 : 3; }
    void TearDown() override {
        MainWindowFixture::TearDown();
        SetInstallationSettings(TInstallationSettings());
    }

    std::string docs_;
};

// Each item of the list of extensions is full height and either in view or
// within the reach of the list's scroll bar; "Seleziona Tutto" lies inside the
// window, below the list.
void ExpectEveryExtensionWithinReach(TForm1& form) {
    const TCheckGroup& extensions = *form.cgExtValide;
    ASSERT_EQ(extensions.Count(), static_cast<int>(SelectableExtensions(KindReadableNow).size()));
    const QScrollArea& column = *extensions.Column();
    const int seen = column.viewport()->height();
    for (int i = 0; i < extensions.Count(); ++i) {
        const QRect item = extensions.Item(i)->geometry();  // in the scrolled items
        EXPECT_GE(item.height(), extensions.Item(i)->minimumSizeHint().height());
        if (item.bottom() >= seen) {
            EXPECT_GE(column.verticalScrollBar()->maximum(), item.bottom() - seen + 1)
                << U(extensions.ItemText(i));
        }
    }
    const QRect client = form.centralWidget()->rect();
    const QRect button = form.btnSelzTutExt->geometry();
    EXPECT_TRUE(client.contains(button)) << testing::PrintToString(button);
    EXPECT_GE(button.top(), extensions.geometry().bottom());
    EXPECT_TRUE(form.btnSelzTutExt->isVisible());
}

// Any sequence of sizes brings every control back to its place at the design
// size, and at the smallest size the window allows no two visible controls
// overlap.
TEST_F(MainWindow, ResizingComesBackToTheDesignAndNeverOverlaps) {
    QWidget* client = form_->centralWidget();
    const auto places = [&] {
        std::map<QString, QRect> out;
        for (QWidget* w : client->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            out[w->objectName()] = w->geometry();
        }
        return out;
    };
    const QSize design = client->size();
    const auto before = places();
    const QSize chrome = form_->size() - design;
    for (const QSize size :
         {QSize(400, 300), QSize(1600, 1000), QSize(900, 500), QSize(1197, 756), QSize(100, 100)}) {
        form_->resize(size + chrome);
    }
    const QSize smallest = client->size();
    EXPECT_LT(smallest.width(), design.width());
    EXPECT_LT(smallest.height(), design.height());
    std::vector<QWidget*> shown;
    for (QWidget* w : client->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w->isVisible() && w->geometry().intersects(client->rect())) {
            shown.push_back(w);
        }
    }
    for (QWidget* a : shown) {
        for (QWidget* b : shown) {
            // Only overlaps the design does not have already (the tool bar
            // and the first row touch by a pixel).
            if (a < b && !before.at(a->objectName()).intersects(before.at(b->objectName()))) {
                EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                    << U(a->objectName()) << " and " << U(b->objectName()) << " at "
                    << smallest.width() << "x" << smallest.height();
            }
        }
    }
    // Every extension of the list stays readable at that size, the last one
    // included (the list scrolls), and the button under it stays in the window.
    ExpectEveryExtensionWithinReach(*form_);
    form_->resize(design + chrome);
    EXPECT_EQ(client->size(), design);
    EXPECT_EQ(places(), before);
}

// On a screen smaller than the design (a laptop's 1366 x 768 under a panel of
// 28 px lost the status bar below its edge) the window opens inside the
// screen's available area, with the status bar and the list's button in view.
TEST_F(MainWindow, OpensWithinTheScreensAvailableArea) {
    const QRect area(0, 28, 1366, 740);
    ASSERT_LT(area.height(), form_->height());
    ShowWithinArea(*form_, area);
    QCoreApplication::processEvents();
    EXPECT_TRUE(area.contains(form_->geometry())) << testing::PrintToString(form_->geometry());
    const QRect status(form_->StatusBar1->mapToGlobal(QPoint(0, 0)), form_->StatusBar1->size());
    EXPECT_TRUE(area.contains(status)) << testing::PrintToString(status);
    ExpectEveryExtensionWithinReach(*form_);
    form_->hide();
}

TEST_F(MainWindow, ControlsStartAsDesigned) {
    EXPECT_EQ(form_->windowTitle(), "Ricerca nei files di OpenOffice e nei files Pdf");
    EXPECT_EQ(form_->centralWidget()->size(), QSize(1197, 756));
    EXPECT_EQ(form_->btnIniziaRicerca->geometry(), QRect(1001, 32, 108, 37));
    EXPECT_TRUE(form_->btnInterrompi->isHidden());
    EXPECT_EQ(form_->EditFilesOoo->text(), "*");
    EXPECT_TRUE(form_->cbCercaNelleSottoDir->isChecked());
    EXPECT_TRUE(form_->cbSistTab->isChecked());
    EXPECT_FALSE(form_->cbIgnoraAccenti->isChecked());
    EXPECT_EQ(form_->cbIgnoraAccenti->text(), "Ignora accenti");
    EXPECT_TRUE(form_->rbRicercaStandard->isChecked());
    EXPECT_EQ(form_->cgExtValide->ItemText(0), ".odt");
    // Every kind of document comes ticked; mailboxes, the other plain texts,
    // pictures and archives wait to be asked for.
    const int text = form_->cgExtValide->IndexOf(".txt");
    ASSERT_GE(text, 0);
    EXPECT_EQ(form_->cgExtValide->ItemText(text + 1), ".rtf");
    for (int i = 0; i < form_->cgExtValide->Count(); ++i) {
        const QString extension = form_->cgExtValide->ItemText(i);
        EXPECT_EQ(form_->cgExtValide->Checked(i),
                  !QStringList({".mbox", ".csv", ".md", ".log", ".png", ".jpg", ".jpeg", ".tif",
                                ".tiff", ".zip", ".7z", ".tar", ".tgz", ".gz", ".bz2", ".xz",
                                ".zst"})
                       .contains(extension))
            << U(extension);
    }
    EXPECT_EQ(form_->btnSelzTutExt->text(), "Seleziona Tutto");
    ExpectEveryExtensionWithinReach(*form_);  // the design put the button below the window
    EXPECT_EQ(form_->seNumThreadComp->maximum(), MaxConcurrentSearches());
    EXPECT_EQ(form_->seNumThreadComp->value(), DefaultConcurrentSearches());
    EXPECT_EQ(form_->MenuItem6->text(), "Aggiungi a menù contestuale directories per Nautilus");
    EXPECT_FALSE(form_->mnuCreaIconaDesktop->isVisible());
    // Outside the repository the grid reaches the extension group.
    EXPECT_TRUE(form_->gbOpzAvaAnal->isHidden());
    EXPECT_EQ(form_->TabellaEsiti->width(), 1089 - 5 - 5);

    // Ticking "Tutte le parole" disables whole words but keeps the tick.
    form_->cbSoloParInt->setChecked(true);
    form_->rbTutteLeParole->setChecked(true);
    EXPECT_FALSE(form_->cbSoloParInt->isEnabled());
    EXPECT_TRUE(form_->cbSoloParInt->isChecked());
    form_->cgExtValide->Item(0)->click();
    EXPECT_EQ(form_->btnSelzTutExt->text(), "Seleziona Tutto");
    form_->btnSelzTutExtClick();
    EXPECT_EQ(form_->cgExtValide->CountTicked(), form_->cgExtValide->Count());
    EXPECT_EQ(form_->btnSelzTutExt->text(), "Deseleziona Tutto");

    // Each repaint shows the optimisation label exactly when its box is ticked.
    form_->cbOttmnAnal->setChecked(true);
    form_->update();
    QCoreApplication::sendPostedEvents(form_.get(), QEvent::UpdateRequest);
    EXPECT_FALSE(form_->lblOttim->isHidden());
    form_->cbOttmnAnal->setChecked(false);
    form_->update();
    QCoreApplication::sendPostedEvents(form_.get(), QEvent::UpdateRequest);
    EXPECT_TRUE(form_->lblOttim->isHidden());

    // A bigger window moves and stretches what is anchored.
    form_->resize(form_->width() + 100, form_->height() + 50);
    QCoreApplication::processEvents();
    EXPECT_EQ(form_->btnIniziaRicerca->x(), 1101);
    EXPECT_EQ(form_->ComboDirOoo->width(), 570);
    EXPECT_EQ(form_->cgExtValide->height(), 534);
    ExpectEveryExtensionWithinReach(*form_);
    // The grid stretched with the window, and its columns followed.
    const int gridWidth = form_->TabellaEsiti->width();
    EXPECT_EQ(gridWidth, 1079 + 100);
    EXPECT_EQ(form_->TabellaEsiti->ColWidth(2), 60);
    EXPECT_EQ(form_->TabellaEsiti->ColWidth(0), 555);  // 65 % of 1179 - 25 - 300
}

TEST_F(MainWindow, DirectoryChooser) {
    form_->ComboDirOoo->setEditText("/a;/b");
    dialogs_.Directories = {QString("/c"), QString("/c"), std::nullopt};
    form_->btnNuovaDir->click();
    EXPECT_EQ(dialogs_.DirectoryStarts.back(), "");
    EXPECT_EQ(form_->ComboDirOoo->currentText(), "/c");
    form_->ComboDirOoo->setEditText("/a;/b;");
    form_->btnAggiungiDir->click();
    EXPECT_EQ(form_->ComboDirOoo->currentText(), "/a;/b;/c");
    form_->btnNuovaDir->click();  // cancelled
    EXPECT_EQ(dialogs_.DirectoryStarts.back(), "");
    EXPECT_EQ(form_->ComboDirOoo->currentText(), "/a;/b;/c");
    form_->ComboDirOoo->setEditText("/srv");
    dialogs_.Directories = {std::nullopt};
    form_->btnNuovaDir->click();
    EXPECT_EQ(dialogs_.DirectoryStarts.back(), "/srv");
}

TEST_F(MainWindow, WholeSearchFromTheFieldsToTheSummary) {
    Type(Q(docs_), "fornitura");
    std::vector<QString> shownLines;
    QString caption;
    dialogs_.OnModal = [&](QDialog& dialog) {
        auto& list = dynamic_cast<TFormEmettiErrori&>(dialog);
        caption = list.windowTitle();
        const QStringList lines = list.Lines();
        shownLines = std::vector<QString>(lines.begin(), lines.end());
        // The end of the run is shown before the list: the summary, the
        // start button back (it said "Interrompi" and "In attesa che i lavori
        // in sospeso terminino" behind the list).
        EXPECT_TRUE(form_->StatusText().startsWith("Files trovati")) << U(form_->StatusText());
        EXPECT_FALSE(form_->SearchRunning);
        EXPECT_TRUE(form_->btnInterrompi->isHidden());
        EXPECT_FALSE(form_->btnIniziaRicerca->isHidden());
        // What the user would do with it: it sizes to its line, saves, finds.
        list.FitListWindow();
        const int wanted = static_cast<int>(lines[0].toUtf8().size()) * 7 + 25;
        const int screen = QGuiApplication::primaryScreen()->size().width() - 10;
        EXPECT_EQ(list.width(), std::max(300, std::min(wanted, screen)));
        dialogs_.SaveNames = {Q(dir_.Path("errori.txt"))};
        list.ToolButtonSalvaClick();
        EXPECT_EQ(test::ReadFileBytes(dir_.Path("errori.txt")), U(lines[0]) + "\n");
        dialogs_.Inputs = {QString("ROTTO.ODT")};
        list.ToolButtonTrovaClick();
        EXPECT_EQ(list.ListaErrori->currentRow(), 0);
    };
    bool busyDuringRun = false;
    OnStatus("1/", [&] {
        busyDuringRun = form_->SearchRunning && !form_->btnNuovaDir->isEnabled() &&
                        form_->btnInterrompi->isEnabled() && form_->btnIniziaRicerca->isHidden();
    });
    form_->btnIniziaRicerca->click();

    EXPECT_TRUE(busyDuringRun);
    const std::string total = FindPdfToText().empty() ? "4" : "5";
    EXPECT_TRUE(form_->StatusText().startsWith(
        Q("Files trovati: " + std::to_string(Expected()) + " su " + total + "  -  Durata: ")))
        << U(form_->StatusText());
    std::vector<std::string> names = {"note.txt", "offerta.odt"};
    if (Expected() == 3) {
        names.insert(names.begin(), "manuale.pdf");
    }
    EXPECT_EQ(Column(1), names);
    EXPECT_EQ(Column(0), std::vector<std::string>(names.size(), docs_));
    EXPECT_EQ(form_->TabellaEsiti->Cell(4, 1).empty(), false);
    // Dates and sizes are right-aligned, the other cells left, the titles centred.
    const QAbstractItemModel* model = form_->TabellaEsiti->model();
    const auto alignment = [&](int column) {
        return model->data(model->index(0, column), Qt::TextAlignmentRole).value<Qt::Alignment>() &
               Qt::AlignHorizontal_Mask;
    };
    EXPECT_EQ(alignment(1), Qt::AlignLeft);
    EXPECT_EQ(alignment(3), Qt::AlignRight);
    EXPECT_EQ(alignment(4), Qt::AlignRight);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignCenter);
    EXPECT_EQ(caption, "Elenco documenti che non sono riuscito ad aprire");
    ASSERT_EQ(shownLines.size(), 1u);
    EXPECT_TRUE(shownLines[0].contains(Q(docs_ + "/rotto.odt"))) << U(shownLines[0]);
    // Idle again, grid focused, history updated.
    EXPECT_FALSE(form_->SearchRunning);
    EXPECT_FALSE(form_->btnIniziaRicerca->isHidden());
    EXPECT_TRUE(form_->btnInterrompi->isHidden());
    EXPECT_TRUE(form_->btnNuovaDir->isEnabled());
    EXPECT_TRUE(form_->ComboDirOoo->isEnabled());
    EXPECT_TRUE(form_->TabellaEsiti->hasFocus());
    EXPECT_EQ(form_->ComboStrDaCerc->itemText(0), "fornitura");
    EXPECT_TRUE(dialogs_.Boxes.empty());

    // A run in which nothing fails shows no list; a new run empties the grid.
    std::filesystem::remove(docs_ + "/rotto.odt");
    Type(Q(docs_), "arriva");
    form_->btnIniziaRicerca->click();
    EXPECT_EQ(Column(1), std::vector<std::string>{"note.txt"});
    EXPECT_EQ(dialogs_.ModalCount, 1);
}

TEST_F(MainWindow, ValidationStopsAtTheFirstFailingField) {
    struct Case {
        QString Directories, Text, Pattern;
        bool NoExtension;
        int Number;
        QString Message;
        QWidget* Focus;
    };
    const Case cases[] = {
        {"", "x", "*", false, 1, "Manca compilazione per campo obbligatorio", form_->ComboDirOoo},
        {Q(docs_), "", "*", false, 1, "Manca compilazione per campo obbligatorio",
         form_->ComboStrDaCerc},
        {Q(docs_), "x", "rep.odt", false, 0,
         "Non è possibile indicare l'estensione.\nTogliere il carattere \".\"",
         form_->EditFilesOoo},
        {Q(docs_), "x", "*", true, 4, "Compilare almeno un CheckBox\n\"Estensioni valide\"",
         form_->cgExtValide},
    };
    for (const Case& c : cases) {
        dialogs_.Boxes.clear();
        form_->SetStatusText("prima");
        Type(c.Directories, c.Text);
        form_->EditFilesOoo->setText(c.Pattern);
        form_->cgExtValide->SetAllChecked(!c.NoExtension);
        form_->btnIniziaRicerca->click();
        ASSERT_EQ(dialogs_.Boxes.size(), 1u) << U(c.Message);
        EXPECT_EQ(dialogs_.Boxes[0].Number, c.Number);
        EXPECT_EQ(dialogs_.Boxes[0].Text, c.Message);
        EXPECT_TRUE(c.Focus->hasFocus()) << U(c.Message);
        EXPECT_EQ(form_->StatusText(), "");  // no summary of an earlier search
        EXPECT_EQ(form_->ComboStrDaCerc->count(), 0);
        EXPECT_TRUE(form_->TimerAggVideo->isActive());
        EXPECT_EQ(form_->TimerAggVideo->interval(), 300);
    }
    // An empty pattern becomes "*" and stays so.
    form_->cgExtValide->SetAllChecked(true);
    form_->EditFilesOoo->setText("");
    Type(Q(docs_), "fornitura");
    form_->btnIniziaRicerca->click();
    EXPECT_EQ(form_->EditFilesOoo->text(), "*");
}

TEST_F(MainWindow, InterruptDuringTheListing) {
    Type(Q(docs_), "fornitura");
    OnStatus("Creazione dell'elenco dei files su cui fare la ricerca /",
             [&] { form_->btnInterrompi->click(); });
    form_->btnIniziaRicerca->click();
    const QString summary = form_->StatusText();
    EXPECT_TRUE(summary.startsWith("Ricerca interrotta dall'utente  -  Files trovati: 0 su "))
        << U(summary);
    EXPECT_TRUE(summary.contains("  -  Durata: ")) << U(summary);
    EXPECT_EQ(form_->TabellaEsiti->RowCount(), 1);
    EXPECT_FALSE(form_->SearchRunning);
}

TEST_F(MainWindow, InterruptDuringTheDispatchWindsDownAndRefusesToClose) {
    Type(Q(docs_), "fornitura");
    bool windingDown = false;
    OnStatus("1/", [&] {
        form_->btnInterrompi->click();
        // Inputs usable again, start button back but disabled, closing refused.
        windingDown = form_->SearchRunning && form_->ComboDirOoo->isEnabled() &&
                      !form_->btnIniziaRicerca->isHidden() &&
                      !form_->btnIniziaRicerca->isEnabled() && !form_->close();
    });
    form_->btnIniziaRicerca->click();
    EXPECT_TRUE(windingDown);
    ASSERT_FALSE(dialogs_.Boxes.empty());
    EXPECT_EQ(dialogs_.Boxes[0].Text,
              "Impossibile chiudere il programma mentre è in corso una ricerca.\n\n"
              "Se vuoi interrompere la ricerca, clicca sul bottone \"Interrompi\".");
    // What was found before the interrupt is shown, each once.
    EXPECT_EQ(U(form_->StatusText())
                  .rfind("Ricerca interrotta dall'utente  -  Files trovati: " +
                             std::to_string(form_->TabellaEsiti->RowCount() - 1) + " su ",
                         0),
              0u)
        << U(form_->StatusText());
    EXPECT_TRUE(form_->btnIniziaRicerca->isEnabled());
    EXPECT_TRUE(form_->close());
}

TEST_F(MainWindow, EnterStartsOneSearchAndNoneWhileRunning) {
    Type(Q(docs_), "fornitura");
    int summaries = 0;
    OnStatus(
        "Files trovati", [&] { ++summaries; }, false);
    OnStatus("1/", [&] { QTest::keyClick(form_->TabellaEsiti, Qt::Key_Return); });
    QTest::keyClick(form_->ComboStrDaCerc, Qt::Key_Return);
    EXPECT_EQ(summaries, 1);
    EXPECT_EQ(form_->TabellaEsiti->RowCount() - 1, Expected());
}

// What is searched is what is in the fields as typed: the history is a list to
// choose from, never a completion that Enter takes.
TEST_F(MainWindow, TheSearchIsForWhatWasTyped) {
    const auto typeKeys = [](QComboBox* combo, const QString& keys) {
        combo->setEditText(QString());
        combo->lineEdit()->setFocus();
        QTest::keyClicks(combo->lineEdit(), keys);
    };
    Type(Q(docs_), "fornitura arriva");
    form_->btnIniziaRicerca->click();
    ASSERT_EQ(form_->TabellaEsiti->RowCount() - 1, 1);
    Type(Q(docs_ + "/sub"), "fornitura arriva");
    form_->btnIniziaRicerca->click();

    // A prefix of the text's history, and of the folders', started with Enter.
    typeKeys(form_->ComboDirOoo, Q(docs_));
    EXPECT_EQ(form_->ComboDirOoo->currentText(), Q(docs_));
    typeKeys(form_->ComboStrDaCerc, "fornitura");
    EXPECT_EQ(form_->ComboStrDaCerc->currentText(), "fornitura");
    QTest::keyClick(form_->ComboStrDaCerc->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(form_->ComboStrDaCerc->currentText(), "fornitura");
    EXPECT_EQ(form_->ComboDirOoo->currentText(), Q(docs_));
    EXPECT_EQ(form_->TabellaEsiti->RowCount() - 1, Expected());
    EXPECT_EQ(form_->ComboStrDaCerc->itemText(0), "fornitura");

    // Letter case as typed, even where the history has the text in another.
    form_->cbCaseSensitive->setChecked(true);
    typeKeys(form_->ComboStrDaCerc, "FORNITURA");
    QTest::keyClick(form_->ComboStrDaCerc->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(form_->ComboStrDaCerc->currentText(), "FORNITURA");
    EXPECT_EQ(form_->TabellaEsiti->RowCount() - 1, 0);

    // A text longer than a line edit keeps by default is kept whole.
    const QString longText = QString(40000, QLatin1Char('x')) + QStringLiteral("fine");
    form_->ComboStrDaCerc->setEditText(longText);
    EXPECT_TRUE(form_->ComboStrDaCerc->currentText() == longText);
}

// Nothing resets the fields under a running search, and the search keeps the
// text and options it started with.
TEST_F(MainWindow, ARunKeepsItsFieldsAndOptions) {
    Type(Q(docs_), "fornitura");
    bool resetOffered = true;
    OnStatus("1/", [&] {
        resetOffered = form_->MenuItem4->isEnabled();
        form_->MenuItem4->trigger();
        EXPECT_EQ(form_->ComboStrDaCerc->currentText(), "fornitura");
        form_->ComboStrDaCerc->setEditText("niente di simile");
        form_->cbCaseSensitive->setChecked(true);
    });
    form_->btnIniziaRicerca->click();
    EXPECT_FALSE(resetOffered);
    EXPECT_TRUE(form_->MenuItem4->isEnabled());
    EXPECT_EQ(form_->TabellaEsiti->RowCount() - 1, Expected());
}

TEST_F(MainWindow, SpinEditReachesTheRunningPool) {
    Type(Q(docs_), "fornitura");
    int limitDuringRun = 0;
    OnStatus("1/", [&] {
        form_->seNumThreadComp->setValue(1);
        limitDuringRun = CurrentPool() != nullptr ? CurrentPool()->ActiveLimit() : -1;
    });
    form_->seNumThreadComp->setValue(2);
    form_->btnIniziaRicerca->click();
    EXPECT_EQ(limitDuringRun, 1);
    EXPECT_EQ(CurrentConcurrentSearches(), 1);
    form_->seNumThreadComp->setValue(1000);
    EXPECT_EQ(form_->seNumThreadComp->value(), MaxConcurrentSearches());
}

// "Leggi le scansioni (OCR)": off, a scanned PDF is listed among those that
// could not be read, with the reason; on, its words are found; the option is
// saved with the fields and named in the report; without Tesseract's data it
// is greyed out, its hint saying what to install.
TEST_F(MainWindow, ScansAreReadWhenAskedAndTheOptionIsGreyedWithoutTesseract) {
    QCheckBox& ocr = *form_->cbLeggiScansioni;
    EXPECT_EQ(ocr.text(), "Leggi le scansioni (OCR)");
    EXPECT_FALSE(ocr.isChecked());
    ASSERT_TRUE(ocr.isEnabled()) << U(ocr.toolTip());
    const std::string scan = docs_ + "/scansione.pdf";
    test::WriteScannedPdf(scan, {{"Il contratto di fornitura"}});
    Type(Q(docs_), "contratto di fornitura");
    form_->btnIniziaRicerca->click();
    EXPECT_EQ(Column(1), std::vector<std::string>{});
    ASSERT_EQ(form_->ErrorList.size(), 2u);  // with the broken document
    EXPECT_NE(std::find_if(form_->ErrorList.begin(), form_->ErrorList.end(),
                           [](const std::string& line) {
                               return line.find("(PDF senza testo: forse una scansione; per "
                                                "leggerla: «Leggi le scansioni (OCR)»") !=
                                      std::string::npos;
                           }),
              form_->ErrorList.end());
    ocr.setChecked(true);
    form_->btnIniziaRicerca->click();
    EXPECT_EQ(Column(1), std::vector<std::string>{"scansione.pdf"});
    EXPECT_EQ(form_->ErrorList.size(), 1u);
    const std::vector<std::string> options = form_->ReadReportFields().TickedOptions;
    EXPECT_NE(std::find(options.begin(), options.end(), "Leggi le scansioni (OCR)"),
              options.end());
    EXPECT_NE(test::ReadFileBytes(dir_.Path("prog/quelvano_anna.cfg")).find("[cbLeggiScansioni]-1\n"),
              std::string::npos);

    TInstallationSettings settings;
    settings.Parse("ocr_data_path = " + dir_.Path("nessuna") + "\n");
    SetInstallationSettings(settings);
    TForm1 without;
    without.FormCreate({});
    EXPECT_FALSE(without.cbLeggiScansioni->isEnabled());
    EXPECT_NE(U(without.cbLeggiScansioni->toolTip()).find("tesseract-ocr-ita, tesseract-ocr-eng"),
              std::string::npos)
        << U(without.cbLeggiScansioni->toolTip());
}

TEST_F(MainWindow, FieldsSavedAtTheStartAndRestoredByTheNextWindow) {
    Type(Q(docs_), "fornitura  ");
    form_->cgExtValide->SetAllChecked(false);
    form_->cgExtValide->SetChecked(0, true);
    form_->cgExtValide->SetChecked(form_->cgExtValide->IndexOf(".txt"), true);
    form_->cbIgnoraAccenti->setChecked(true);
    form_->btnIniziaRicerca->click();
    const std::string file = dir_.Path("prog/quelvano_anna.cfg");
    const std::string text = test::ReadFileBytes(file);
    for (const std::string& line :
         {"[ComboDirOoo]" + docs_ + "\n", std::string("[EditFilesOoo]*\n"),
          std::string("[ComboStrDaCerc]fornitura  \n"), std::string("[cbCaseSensitive]0\n"),
          std::string("[cbIgnoraAccenti]-1\n"),
          std::string("[cgExtValide].odt\n[cgExtValide].txt\n")}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }

    TForm1 next;
    next.FormCreate({});
    EXPECT_EQ(next.ComboDirOoo->currentText(), Q(docs_));
    EXPECT_EQ(next.ComboStrDaCerc->currentText(), "fornitura");
    EXPECT_EQ(next.cgExtValide->CountTicked(), 2);
    EXPECT_TRUE(next.cbIgnoraAccenti->isChecked());
    EXPECT_EQ(next.btnSelzTutExt->text(), "Seleziona Tutto");

    // One argument is the start directory; two leave the restored one.
    TForm1 one;
    one.FormCreate({"/srv/doc"});
    EXPECT_EQ(one.ComboDirOoo->currentText(), "/srv/doc");
    TForm1 two;
    two.FormCreate({"/srv/doc", "/altro"});
    EXPECT_EQ(two.ComboDirOoo->currentText(), Q(docs_));

    // "Inizializza tutti i campi" forgets them.
    next.MenuItem4->trigger();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(next.ComboDirOoo->currentText(), "");
    // All but mailboxes, three kinds of other texts, five of pictures and
    // eight of archives.
    EXPECT_EQ(next.cgExtValide->CountTicked(), next.cgExtValide->Count() - 17);
}

// A settings file with a value no field can take restores the rest and says,
// in the words of the window, which field it could not restore.
TEST_F(MainWindow, ABadSavedValueCostsOnlyItsField) {
    dir_.File("prog/quelvano_anna.cfg",
              "[ComboDirOoo]/srv/doc\n[cbCercaNelleSottoDir]\n[ComboStrDaCerc]fornitura\n"
              "[cgExtValide].odt\n[cgExtValide].txt\n");
    dialogs_.Boxes.clear();
    TForm1 next;
    next.FormCreate({});
    ASSERT_EQ(dialogs_.Boxes.size(), 1u);
    EXPECT_TRUE(dialogs_.Boxes[0].Text.contains("\"Cerca anche nelle sottodir.\""))
        << U(dialogs_.Boxes[0].Text);
    EXPECT_FALSE(dialogs_.Boxes[0].Text.contains("cbCercaNelleSottoDir"));
    EXPECT_EQ(next.StatusText(), "");
    EXPECT_EQ(next.ComboDirOoo->currentText(), "/srv/doc");
    EXPECT_EQ(next.ComboStrDaCerc->currentText(), "fornitura");
    EXPECT_EQ(next.cgExtValide->CountTicked(), 2);
    EXPECT_TRUE(next.cbCercaNelleSottoDir->isChecked());
}

TEST_F(MainWindow, SettingsGoToTheConfigFolderAndAFailedSaveDoesNotStopTheSearch) {
    where_.ProgramFolderWritable = false;
    Type(Q(docs_), "fornitura");
    form_->btnIniziaRicerca->click();
    EXPECT_TRUE(std::filesystem::exists(dir_.Path("config/quelvano/quelvano_anna.cfg")));

    where_.ConfigHome = dir_.File("un-file") + "/sotto";
    form_->btnIniziaRicerca->click();
    ASSERT_EQ(dialogs_.Boxes.size(), 1u);
    EXPECT_TRUE(dialogs_.Boxes[0].Text.startsWith("Impossibile salvare i parametri di ricerca"));
    EXPECT_EQ(form_->TabellaEsiti->RowCount() - 1, Expected());
}

// Fields that cannot be searched are said, and the rows of the last search do
// not stay under them; a start directory that does not exist is listed with
// the documents that could not be read, and the others are searched.
TEST_F(MainWindow, ARefusedSearchEmptiesTheGridAndAMissingFolderIsListed) {
    Type(Q(docs_), "fornitura");
    form_->btnIniziaRicerca->click();
    ASSERT_GT(form_->TabellaEsiti->RowCount(), 1);
    dialogs_.Boxes.clear();

    form_->EditFilesOoo->setText("[z-a");
    form_->btnIniziaRicerca->click();
    ASSERT_EQ(dialogs_.Boxes.size(), 1u);
    EXPECT_EQ(dialogs_.Boxes[0].Number, 0);
    EXPECT_TRUE(dialogs_.Boxes[0].Text.contains("\"[z-a\"")) << U(dialogs_.Boxes[0].Text);
    EXPECT_EQ(QApplication::focusWidget(), form_->EditFilesOoo);
    EXPECT_EQ(form_->TabellaEsiti->RowCount(), 1);
    EXPECT_EQ(form_->StatusText(), "");
    EXPECT_EQ(form_->lblLuogo->text(), "");
    EXPECT_FALSE(form_->SearchRunning);
    EXPECT_TRUE(form_->btnIniziaRicerca->isEnabled());
    EXPECT_EQ(ScreenCursor(), Qt::ArrowCursor);

    form_->EditFilesOoo->setText("*");
    std::vector<QString> listed;
    dialogs_.OnModal = [&](QDialog& dialog) {
        const QStringList lines = dynamic_cast<TFormEmettiErrori&>(dialog).Lines();
        listed.assign(lines.begin(), lines.end());
    };
    Type(Q(docs_ + ";" + dir_.Path("manca")), "fornitura");
    form_->btnIniziaRicerca->click();
    EXPECT_EQ(dialogs_.Boxes.size(), 1u);
    EXPECT_EQ(form_->TabellaEsiti->RowCount() - 1, Expected());
    EXPECT_NE(std::find(listed.begin(), listed.end(),
                        Q("\"" + dir_.Path("manca") + "\": directory inesistente")),
              listed.end());
    EXPECT_TRUE(form_->close());
}

// Start directories written differently are the same folder once: a relative
// one is kept as the absolute folder it meant.
TEST_F(MainWindow, AFolderWrittenTwiceIsSearchedOnce) {
    char before[4096];
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(::chdir(dir_.Root().c_str()), 0);
    Type(Q("docs;" + docs_ + ";docs/sub"), "fornitura");
    form_->btnIniziaRicerca->click();
    ASSERT_EQ(::chdir(before), 0);
    EXPECT_EQ(form_->TabellaEsiti->RowCount() - 1, Expected());
    EXPECT_EQ(form_->ComboDirOoo->currentText(),
              Q(docs_ + ";" + docs_ + ";" + docs_ + "/sub"));
    EXPECT_EQ(Column(0), std::vector<std::string>(Expected(), docs_));
}

TEST_F(MainWindow, RepositoryModeShowsItsPanelAndWantsAnAnalysisType) {
    const TStartupValues saved = StartupValues();
    TStartupValues repository = saved;
    repository.RepositoryMode = true;
    SetStartupValues(repository);
    {
        TForm1 form;
        form.FormCreate({});
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        EXPECT_FALSE(form.gbOpzAvaAnal->isHidden());
        EXPECT_EQ(form.TabellaEsiti->width(), 905 - 5 - 5);
        ASSERT_EQ(form.cgFiltriAnal->Count(), 9);
        EXPECT_EQ(form.cgFiltriAnal->ItemText(7), "Attività");
        EXPECT_EQ(form.cgFiltriAnal->CountTicked(), 9);
        EXPECT_TRUE(form.cbOttmnAnal->isChecked());

        form.cgFiltriAnal->SetAllChecked(false);
        form.ComboDirOoo->setEditText("r:\\app\\analisi");
        form.ComboStrDaCerc->setEditText("x");
        form.btnIniziaRicerca->click();
        ASSERT_EQ(dialogs_.Boxes.size(), 1u);
        EXPECT_EQ(dialogs_.Boxes[0].Number, 4);
        EXPECT_EQ(dialogs_.Boxes[0].Text, "Compilare almeno un CheckBox\n\"Tipologia analisi\"");
        EXPECT_TRUE(form.cgFiltriAnal->hasFocus());
    }
    SetStartupValues(saved);
}

// The window and the command line run the same search core: the same
// documents must come out of both.
TEST_F(MainWindow, FindsWhatTheCommandLineFinds) {
    struct Case {
        QString Text;
        QRadioButton* Mode;
        const char* Option;
    };
    const Case cases[] = {
        {"fornitura", form_->rbRicercaStandard, "-m phrase"},
        {"arriva offerta", form_->rbAlmenoUnaParola, "-m any"},
        {"la fornitura", form_->rbTutteLeParole, "-m all"},
    };
    // Word, spreadsheet and presentation files too.
    test::WriteDocx(docs_ + "/office/lettera.docx", {"Offerta per", "la fornitura"});
    test::WriteXlsx(docs_ + "/office/listino.xlsx", {"fornitura", "prezzo"});
    test::WritePptx(docs_ + "/office/corso.pptx", {"arriva il corso", "offerta"});
    test::WriteDocx(docs_ + "/office/vuoto.docx", {"niente"});
    dir_.File("docs/office/cifrato.docx", std::string("\xD0\xCF\x11\xE0", 4));
    for (const Case& c : cases) {
        Type(Q(docs_), c.Text);
        c.Mode->setChecked(true);
        form_->btnIniziaRicerca->click();
        std::vector<std::string> window;
        for (int r = 1; r < form_->TabellaEsiti->RowCount(); ++r) {
            window.push_back(form_->TabellaEsiti->Cell(0, r) + "/" +
                             form_->TabellaEsiti->Cell(1, r));
        }
        std::sort(window.begin(), window.end());

        const std::string command = std::string(test::kSearchProgram) + " -q " + c.Option + " '" +
                                    U(c.Text) + "' '" + docs_ + "' 2>/dev/null";
        std::vector<std::string> terminal;
        FILE* out = ::popen(command.c_str(), "r");
        ASSERT_NE(out, nullptr);
        char line[4096];
        while (std::fgets(line, sizeof line, out) != nullptr) {
            std::string path(line);
            path.pop_back();
            terminal.push_back(path);
        }
        ::pclose(out);
        std::sort(terminal.begin(), terminal.end());
        EXPECT_EQ(window, terminal) << U(c.Text);
        EXPECT_FALSE(window.empty());
        if (c.Mode == form_->rbRicercaStandard) {
            for (const char* office : {"/office/lettera.docx", "/office/listino.xlsx"}) {
                EXPECT_NE(std::find(window.begin(), window.end(), docs_ + office), window.end())
                    << office;
            }
        }
    }
}

// The other copy's window is the one of its process, whatever its title.
TEST(InstanceGuard, TheOtherCopysWindowIsFoundByItsProcess) {
    const std::vector<std::string> lines = {
        "0x01e00003  0 4711   host ~/quelvano - Terminale",
        "0x02a00004 -1 0      host Desktop",
        "0x03c00007  0 5150   host Ricerca nei files di OpenOffice e nei files Pdf",
        "riga che non è una finestra",
    };
    EXPECT_EQ(WindowOfProcesses(lines, {5150}), "0x03c00007");
    EXPECT_EQ(WindowOfProcesses(lines, {4712, 5150}), "0x03c00007");
    EXPECT_EQ(WindowOfProcesses(lines, {42}), "");
    EXPECT_EQ(WindowOfProcesses({}, {5150}), "");
}

TEST(InstanceGuard, CountsCopiesOfTheSameExecutableAndAsks) {
    test::ScriptedDialogs dialogs;
    std::vector<std::string> killed, activated;
    TInstanceGuard guard;
    std::vector<TInfoProcessoClass> processes;
    guard.ListProcesses = [&](const std::string&) { return processes; };
    guard.EndOtherInstances = [&](const std::string& p) { killed.push_back(p); };
    guard.OwnedByThisUser = [](std::int32_t pid) { return pid != 13; };
    guard.ActivateOtherInstance = [&](const std::string& p) { activated.push_back(p); };
    const auto process = [](int pid, const std::string& name) {
        return TInfoProcessoClass{std::to_string(pid), pid, name, name};
    };

    processes = {process(10, "quelvano"), process(11, "copia-di-quelvano")};
    EXPECT_FALSE(guard.AnotherInstanceRunning(true, "/opt/q/quelvano"));
    EXPECT_TRUE(dialogs.Boxes.empty());

    processes = {process(10, "quelvano"), process(12, "quelvano")};
    EXPECT_TRUE(guard.AnotherInstanceRunning(false, "/opt/q/quelvano"));
    EXPECT_TRUE(dialogs.Boxes.empty());

    // Another user's copy is not this user's to end.
    processes = {process(10, "quelvano"), process(13, "quelvano")};
    EXPECT_FALSE(guard.AnotherInstanceRunning(true, "/opt/q/quelvano"));
    EXPECT_TRUE(dialogs.Boxes.empty());
    processes = {process(10, "quelvano"), process(12, "quelvano")};

    dialogs.Answers = {idYes, idNo};
    EXPECT_FALSE(guard.AnotherInstanceRunning(true, "/opt/q/quelvano"));
    EXPECT_EQ(killed, std::vector<std::string>{"/opt/q/quelvano"});
    ASSERT_EQ(dialogs.Boxes.size(), 1u);
    EXPECT_EQ(dialogs.Boxes[0].Caption, "Interrompere istanza");
    EXPECT_EQ(dialogs.Boxes[0].Text,
              "L'applicativo \"quelvano\" è già in esecuzione !!!\n\n"
              "Vuoi terminare l'altra istanza in esecuzione?");
    EXPECT_EQ(dialogs.Boxes[0].Flags, 308);
    EXPECT_TRUE(guard.AnotherInstanceRunning(true, "/opt/q/quelvano"));
    EXPECT_EQ(activated, std::vector<std::string>{"/opt/q/quelvano"});
}

}  // namespace
}  // namespace quelvano

/*
 * Runs the main window: it fills the fields, starts, follows and stops a search, and shows, sorts,
 * opens and saves its results. The constructor builds and connects the controls, and FormCreate
 * must follow to fill the lists and restore the saved fields. btnIniziaRicercaClick carries a
 * whole run inside one call; meanwhile the run's callbacks let the window take its events, so
 * other handlers can run in the middle of it. SearchRunning and currentRun_ tell them so, and the
 * grid's row 0 holds the titles, which is why documents count from row 1.
 */
#include "Quelvano_Unit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <filesystem>

#include "AnalysisTypes.h"
#include "DesignLayout.h"
#include "DesktopActions.h"
#include "Dialogs.h"
#include "DocumentKinds.h"
#include "KetivoRicerche.h"
#include "FileWriting.h"
#include "FormUtilities.h"
#include "GestPayPal_Unit.h"
#include "KetivoEmettiErrori.h"
#include "KetivoFormAbout.h"
#include "KetivoGestCfg.h"
#include "KetivoMessaggi.h"
#include "KetivoThread.h"
#include "MainThreadBridge.h"
#include "PdfText.h"
#include "TextCache.h"
#include "Pictures.h"
#include "QtText.h"
#include "ResultsTable.h"
#include "SearchRunCore.h"
#include "SearchRunHelpers.h"
#include "StartupValues.h"
#include "StatusDisplay.h"
#include "TCheckGroup.h"

namespace quelvano {

namespace {

// The object name of the stop button, which must stay usable while the rest of the window is busy.
constexpr const char* kExempt = "btnInterrompi";
// How many texts and start directories the fields' histories keep.
constexpr int kHistoryLimit = 10;

// The caption tells what the next click will do: with 5 of 5 ticked it offers to untick, with 4 of
// 5 to tick them all. An empty list counts as fully ticked, since 0 equals 0.
void UpdateSelectAllCaption(QPushButton& button, const TCheckGroup& group) {
    button.setText(QLatin1String(group.CountTicked() == group.Count() ? kDeselectAll : kSelectAll));
}

// Reads the wanted action from the caption, so a caption that had not followed the ticks would
// make the click do the opposite. The caption is then turned round for the next click.
void ToggleSelectAll(QPushButton& button, TCheckGroup& group) {
    const bool tick = button.text() == QLatin1String(kSelectAll);
    group.SetAllChecked(tick);
    button.setText(QLatin1String(tick ? kDeselectAll : kSelectAll));
}

}  // namespace

// Sets up what needs no settings or start-up values. The controls must exist before the status
// display and the connections, which use their pointers; the lists and saved values come in
// FormCreate.
TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Ricerca nei files di OpenOffice e nei files Pdf"));
    setWindowIcon(ProgramIcon());
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // The design's positions were laid out for a compact sans-serif type.
    QFont type(QStringLiteral("Liberation Sans"));
    type.setStyleHint(QFont::SansSerif);
    type.setPointSize(9);
    setFont(type);
    BuildMenus();
    BuildControls();
    status_ = new TStatusDisplay(*StatusBar1, *pbAvanzamento, this);
    // Asked for whenever the display wants the figures, so it reads the members each time.
    // SearchRunning becomes true some steps before currentRun_ is set, hence the separate flag and
    // the zeros while there is no run.
    status_->Progress = [this] {
        return TRunProgress{SearchRunning, currentRun_ != nullptr,
                            currentRun_ != nullptr ? currentRun_->Started() : 0,
                            currentRun_ != nullptr ? currentRun_->FileCount() : 0};
    };
    TimerAggVideo = new QTimer(this);
    TimerAggVideo->setObjectName(QStringLiteral("TimerAggVideo"));

    TabellaEsiti->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scrolling widget Qt gives the point in the coordinates of its viewport; mapping it
    // from the grid itself would shift the menu by the height of the titles.
    connect(TabellaEsiti, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupMenu1->popup(TabellaEsiti->viewport()->mapToGlobal(at));
    });

    connect(MenuItem1, &QAction::triggered, this, &TForm1::MenuItem1Click);
    connect(MenuItem2, &QAction::triggered, this, &TForm1::MenuItem2Click);
    connect(MenuItem4, &QAction::triggered, this, &TForm1::MenuItem4Click);
    connect(MenuItem6, &QAction::triggered, this, &TForm1::MenuItem6Click);
    connect(MenuItem7, &QAction::triggered, this, &TForm1::MenuItem7Click);
    connect(mnuSvuotaCache, &QAction::triggered, this, &TForm1::mnuSvuotaCacheClick);
    connect(btnIniziaRicerca, &QPushButton::clicked, this, &TForm1::btnIniziaRicercaClick);
    connect(btnInterrompi, &QPushButton::clicked, this, &TForm1::btnInterrompiClick);
    connect(btnNuovaDir, &QPushButton::clicked, this, &TForm1::btnNuovaDirClick);
    connect(btnAggiungiDir, &QPushButton::clicked, this, &TForm1::btnAggiungiDirClick);
    connect(ComboDirOoo, &QComboBox::editTextChanged, this, &TForm1::ComboDirOooChange);
    connect(cgExtValide, &TCheckGroup::ItemClicked, this, &TForm1::cgExtValideItemClick);
    connect(btnSelzTutExt, &QPushButton::clicked, this, &TForm1::btnSelzTutExtClick);
    connect(cgFiltriAnal, &TCheckGroup::ItemClicked, this, &TForm1::cgFiltriAnalItemClick);
    connect(btnSelzFil, &QPushButton::clicked, this, &TForm1::btnSelzFilClick);
    connect(cbOttmnAnal, &QCheckBox::toggled, this, &TForm1::cbOttmnAnalChange);
    // Changing the mode toggles two buttons, the one left and the one chosen, so the handler runs
    // twice. It only copies the state of rbRicercaStandard, so the second call changes nothing.
    for (QRadioButton* button : {rbRicercaStandard, rbTutteLeParole, rbAlmenoUnaParola}) {
        connect(button, &QRadioButton::toggled, this, &TForm1::rbRicercaStandardChange);
    }
    connect(seNumThreadComp, &QSpinBox::valueChanged, this, &TForm1::seNumThreadCompChange);
    connect(TimerAggVideo, &QTimer::timeout, this, &TForm1::TimerAggVideoTimer);
    connect(TabellaEsiti, &TStringGrid::Resized, this, &TForm1::TabellaEsitiResize);
    connect(TabellaEsiti->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TForm1::TabellaEsitiHeaderClick);
    connect(TabellaEsiti, &QAbstractItemView::doubleClicked, this, &TForm1::TabellaEsitiDblClick);
    connect(TabellaEsiti, &TStringGrid::CurrentRowChanged, this,
            &TForm1::TabellaEsitiCurrentRowChanged);
    connect(mnuApriDir, &QAction::triggered, this, &TForm1::mnuApriDirClick);
    connect(mnuCopiaPercorso, &QAction::triggered, this, &TForm1::mnuCopiaPercorsoClick);
    connect(tbEsporta, &QToolButton::clicked, this, &TForm1::tbEsportaClick);
    connect(tbSalvaCsv, &QToolButton::clicked, this, &TForm1::tbSalvaCsvClick);

    // The client area is 1197 x 756 below the menu bar.
    resize(1197, 756 + menuBar()->sizeHint().height());
}

// The body runs before the members and child widgets are destroyed, so the pool is shut down while
// the window is still whole.
TForm1::~TForm1() {
    ShutdownCurrentPool();
}

// The second half of the start, to be called once: a second call would append " per Nautilus"
// again. The order decides which value wins. The lists are filled first, then InitialiseFields
// sets the defaults, then the settings file overrides them, and a directory given on the command
// line replaces the saved one.
void TForm1::FormCreate(const QStringList& arguments) {
    // 1-2: the concurrency control; one search at a time in a test run.
    seNumThreadComp->setMaximum(MaxConcurrentSearches());
    // The maximum had to come first, because a spin box cuts a new value to the bounds it has at
    // that moment.
    seNumThreadComp->setValue(DefaultConcurrentSearches());
    if (IsTestRun()) {
        // The limit is also set directly because the spin box signals only a change: if the value
        // were 1 already, seNumThreadCompChange would not run.
        seNumThreadComp->setValue(1);
        SetConcurrentSearches(1);
    }
    // 3
    MenuItem6->setText(MenuItem6->text() + QStringLiteral(" per Nautilus"));
    MenuItem7->setText(MenuItem7->text() + QStringLiteral(" per Nautilus"));
    mnuCreaIconaDesktop->setVisible(false);
    mnuCreaIconaAvvioVeloce->setVisible(false);
    // 4-6
    PdfConverterPath = FindPdfTextMaker();
    SetupResultsGrid();
    ErrorList.clear();
    // Only the kinds that can be read now are offered. InitialiseFields and the settings file then
    // tick among these items, so the list must be complete before them.
    ExtensionList = SelectableExtensions(KindReadableNow);
    cgExtValide->ClearItems();
    for (const std::string& extension : ExtensionList) {
        cgExtValide->AddItem(Q(extension));
    }
    // 7-9
    RepositoryModeOn = RepositoryMode();
    cgFiltriAnal->ClearItems();
    // Items are added in the order of the table, which ReadAnalysisFilterState keeps when it
    // returns one tick per item.
    if (RepositoryModeOn) {
        for (const TAnalysisType& type : AnalysisTypeTable()) {
            cgFiltriAnal->AddItem(Q(type.Description));
        }
    }
    UpdateAdvancedOptions();
    InitialiseFields();
    // 10-11
    try {
        SaveOrRestoreSearchFields(1);
    } catch (const std::exception& e) {
        ReportUnexpectedError(Q(e.what()));
    }
    // Settings without a ticked type would leave a repository search that ValidateFields refuses,
    // so all types are ticked instead. Outside repository mode the list is empty and this changes
    // nothing.
    if (cgFiltriAnal->CountTicked() == 0) {
        cgFiltriAnal->SetAllChecked(RepositoryModeOn);
    }
    // 12-14
    if (arguments.size() == 1) {
        ComboDirOoo->setEditText(arguments.first());
        ComboDirOooChange();
    }
    // The settings file may have changed the ticks since InitialiseFields wrote the caption.
    UpdateSelectAllCaption(*btnSelzTutExt, *cgExtValide);
    CentreOnWorkArea(*this, false);
}

void TForm1::SetupResultsGrid() {
    QFont cells = CourierNewFont();
    cells.setPixelSize(11);
    TabellaEsiti->setFont(cells);
    QFont titles = cells;
    titles.setBold(true);
    titles.setItalic(true);
    TabellaEsiti->horizontalHeader()->setFont(titles);
    // The row height follows the cell font, with 6 pixels to spare: a font 13 high gives rows of
    // 19.
    TabellaEsiti->verticalHeader()->setDefaultSectionSize(QFontMetrics(cells).height() + 6);
    TabellaEsiti->SetTitleImages(TitleArrowImages());
    // The rule is asked for the title row too, which gets a fixed alignment. A column beyond those
    // known to ColumnHelper gets 0 instead of reading past the end of the list.
    TabellaEsiti->SetAlignmentRule([this](int column, int row) {
        if (row == 0) {
            return 2;
        }
        const auto c = static_cast<std::size_t>(column);
        return c < ColumnHelper.ColumnInfo.size() ? ColumnHelper.ColumnInfo[c].Alignment : 0;
    });

    TabellaEsiti->SetHintRule(ResultRowHint);
    TabellaEsiti->horizontalHeader()->setSectionsClickable(true);

    // The columns must be in place before their widths are fitted and the title images drawn, as
    // both work on the columns added here.
    ColumnHelper.ResetColumns(*TabellaEsiti, true);
    for (const TResultColumn& column : ResultColumns()) {
        ColumnHelper.AddColumn(*TabellaEsiti, column.WidthCode, column.Title, column.Alignment,
                               column.SortKind, 0);
    }
    ColumnHelper.FitColumnWidths(*TabellaEsiti);
    ColumnHelper.UpdateTitleImages(*TabellaEsiti);
}

void TForm1::TabellaEsitiResize() {
    ColumnHelper.FitColumnWidths(*TabellaEsiti);
}

// The order of the cells is that of ResultRowCells, and DocumentPathOfRow relies on the folder
// being cell 0 and the name cell 1.
void TForm1::AppendResultRow(const TResultRow& row) {
    const auto cells = ResultRowCells(row);
    TabellaEsiti->AppendRow(std::vector<std::string>(cells.begin(), cells.end()));
}

void TForm1::TabellaEsitiHeaderClick(int column) {
    // Rows arriving while they are being reordered would land anywhere.
    if (SearchRunning || TabellaEsiti->RowCount() <= 1) {
        return;
    }
    // The new state is set before the rows are sorted, and the arrows are drawn last so that they
    // show that state.
    ColumnHelper.ToggleSortState(column);
    ColumnHelper.SortByColumn(*TabellaEsiti, column);
    ColumnHelper.UpdateTitleImages(*TabellaEsiti);
}

void TForm1::TabellaEsitiDblClick() {
    const int row = TabellaEsiti->CurrentRow();
    // Row 0 is the titles and a lower number means no row, so in both cases there is no document
    // to open.
    if (row < 1) {
        return;
    }
    // Ready to paste into the opened document's own find box.
    CopyToClipboard(ComboStrDaCerc->currentText());
    // A PDF document opens at the page of the text, which goes to the
    // viewer's find box as the document has it, when the viewer takes them.
    const std::vector<std::string>& cells = TabellaEsiti->RowCells(row);
    // A member of an archive opens from a private copy.
    const std::optional<std::string> path = OpenablePathForUser(DocumentPathOfRow(row));
    // Without a path to open the double click ends here; the search text is in the clipboard all
    // the same.
    if (!path) {
        return;
    }
    // A page above 0 marks a row that opens at a page. If the row holds no occurrence, the typed
    // search text is what the viewer is given to find; a row with page 0 is opened by the desktop
    // instead.
    if (const std::uint64_t page = ResultRowPdfPage(cells); page > 0) {
        std::string find(ResultRowWhere(cells).Occurrence);
        OpenPdfAtPageForUser(*path, page, find.empty() ? U(ComboStrDaCerc->currentText()) : find);
        return;
    }
    OpenWithDesktopForUser(*path);
}

void TForm1::TabellaEsitiCurrentRowChanged() {
    // The place and the occurrence in bold, every word escaped.
    const TRowWhere where = ResultRowWhere(TabellaEsiti->RowCells(TabellaEsiti->CurrentRow()));
    QString markup;
    // The colon is added only when something follows the label. Label "P. 3", Before "the " and
    // Occurrence "cat" read "P. 3: the cat", with the label and "cat" in bold; the label alone
    // stays without a colon.
    if (!where.Label.empty()) {
        markup = QStringLiteral("<b>%1</b>").arg(Q(where.Label).toHtmlEscaped());
        markup += where.Before.empty() && where.Occurrence.empty() && where.After.empty()
                      ? QString()
                      : QStringLiteral(": ");
    }
    markup += Q(where.Before).toHtmlEscaped();
    if (!where.Occurrence.empty()) {
        markup += QStringLiteral("<b>%1</b>").arg(Q(where.Occurrence).toHtmlEscaped());
    }
    lblLuogo->setText(markup + Q(where.After).toHtmlEscaped());
}

void TForm1::mnuApriDirClick() {
    const int row = TabellaEsiti->CurrentRow();
    if (row < 1) {
        ShowStandardMessage(20);
        return;
    }
    // The folder opened is that of the path returned, which for a member of an archive is its
    // private copy.
    if (const std::optional<std::string> path = OpenablePathForUser(DocumentPathOfRow(row))) {
        OpenFolderForUser(*path);
    }
}

std::string TForm1::DocumentPathOfRow(int row) const {
    // A document in the root has the folder "/" (or none): one "/" before its name.
    std::string folder = TabellaEsiti->Cell(0, row);
    // "/docs" and "a.pdf" give "/docs/a.pdf"; the folder "/" and an empty one both give "/a.pdf",
    // without a doubled slash.
    if (folder.empty() || folder.back() != '/') {
        folder.push_back('/');
    }
    return folder + TabellaEsiti->Cell(1, row);
}

// TickedTypes holds one entry per item, ticked or not, so that its positions match those of the
// list. ReadReportFields, by contrast, collects only the ticked names.
TAnalysisFilterState TForm1::ReadAnalysisFilterState() const {
    TAnalysisFilterState state;
    state.OptimiseAnalyses = cbOttmnAnal->isChecked();
    for (int i = 0; i < cgFiltriAnal->Count(); ++i) {
        state.TickedTypes.push_back(cgFiltriAnal->Checked(i));
    }
    return state;
}

void TForm1::tbEsportaClick() {
    // The count includes the title row, so 1 means that there is nothing to export.
    if (TabellaEsiti->RowCount() <= 1) {
        ShowStandardMessage(6);
        return;
    }
    ShowSearchReport(QStringLiteral("EsitoRicerca_") + Q(ProgramName()) + QStringLiteral(".Txt"));
}

void TForm1::ShowSearchReport(const QString& proposedName) {
    // The head from the fields comes first and the grid is written into the same lines, which are
    // then moved into the form. The form can live on the stack because it is shown modally and
    // this call waits for it.
    std::vector<std::string> lines = SearchReportHead(ReadReportFields());
    ColumnHelper.GridToText(*TabellaEsiti, {}, lines);
    TFormEmettiErrori form(this);
    form.setWindowTitle(QStringLiteral("Esito della ricerca"));
    form.SetLines(std::move(lines));
    form.DefaultSaveName = proposedName;
    form.PrintOrientation = TOrientamentoPagina::opOrizzontale;
    Dialogs().ShowModal(form);
}

void TForm1::tbSalvaCsvClick() {
    if (TabellaEsiti->RowCount() <= 1) {
        ShowStandardMessage(6);
        return;
    }
    // The usual name, proposed in the folder last used (at first the current
    // one): the user says where it goes.
    if (csvFolder_.isEmpty()) {
        csvFolder_ = QDir::currentPath();
    }
    TSaveFileRequest request;
    request.Title = QStringLiteral("Salva tabella in formato CSV");
    request.Filter = QStringLiteral("Files CSV (*.csv);;Tutti i files (*.*)");
    request.FileName = QDir(csvFolder_).filePath(
        Q(CsvFileName(ProgramName(), StartupValues().LoginNameUpper)));
    request.DefaultSuffix = QStringLiteral("csv");
    request.ConfirmOverwrite = true;
    const std::optional<QString> chosen = Dialogs().SaveFileName(this, request);
    if (!chosen) {
        return;
    }
    // Remembered before the file is written, so the next proposal starts from this folder even if
    // writing fails. It lasts as long as the window, as it is not among the saved fields.
    csvFolder_ = QFileInfo(*chosen).absolutePath();
    // The writer takes a byte string in the encoding of the file system, while the message below
    // keeps the QString for display.
    const std::string name = QFile::encodeName(*chosen).toStdString();
    try {
        SaveFileForUser(name, CsvText(TabellaEsiti->Titles(), TabellaEsiti->DataRows(),
                                      TabellaEsiti->ShownColumns()));
    } catch (const std::exception& e) {
        ReportUnexpectedError(Q(e.what()));
        return;
    }
    ShowPlainMessage(QStringLiteral("File creato: ") + *chosen);
}

// At the design size the button ends at 727 and the list starts at 207, so the grid gets 727 - 207
// - 24 for the strip - 2 for the gap = 494. The + 1 is needed because QRect::bottom() is the last
// row inside the rectangle, here 726.
void TForm1::FormPaint() {
    lblOttim->setVisible(cbOttmnAnal->isChecked());
    // The grid and the strip under it are as tall as the list of extensions
    // with its button.
    const int height = btnSelzTutExt->geometry().bottom() + 1 - cgExtValide->y() -
                       lblLuogo->height() - 2;
    // A new height asks for another repaint, which comes back here; the comparison ends that
    // circle as soon as the height fits.
    if (TabellaEsiti->height() != height) {
        TabellaEsiti->resize(TabellaEsiti->width(), height);
    }
}

bool TForm1::event(QEvent* event) {
    // Qt sends this event to the window before it paints the parts that changed. FormPaint runs
    // first, so the base class already paints with the right grid height.
    if (event->type() == QEvent::UpdateRequest) {
        FormPaint();  // every repaint of the window
    }
    return QMainWindow::event(event);
}

// The display is updated before the signal goes out, so a receiver that asks StatusText gets the
// new text.
void TForm1::SetStatusText(const QString& text) {
    status_->SetText(text);
    Q_EMIT StatusChanged(text);
}

QString TForm1::StatusText() const {
    return status_->Text();
}

// Puts the starting values into the fields, for FormCreate and for the menu. It leaves the
// settings file alone, and it needs the lists of extensions and types already filled, because it
// ticks their existing items.
void TForm1::InitialiseFields() {
    // clear drops the history as well, and the empty edit text then removes what was typed.
    ComboDirOoo->clear();
    ComboDirOoo->setEditText(QString());
    // Called directly because the combo signals only a changed text, and the field may have been
    // empty before.
    ComboDirOooChange();
    EditFilesOoo->setText(QStringLiteral("*"));
    ComboStrDaCerc->clear();
    ComboStrDaCerc->setEditText(QString());
    cbCercaNelleSottoDir->setChecked(true);
    cbCaseSensitive->setChecked(false);
    cbIgnoraAccenti->setChecked(false);
    cbLeggiScansioni->setChecked(false);
    rbRicercaStandard->setChecked(true);
    lblOttim->hide();
    for (int i = 0; i < cgExtValide->Count(); ++i) {
        cgExtValide->SetChecked(i, IsTickedByDefault(U(cgExtValide->ItemText(i))));
    }
    UpdateSelectAllCaption(*btnSelzTutExt, *cgExtValide);
    cbOttmnAnal->setChecked(RepositoryModeOn);
    cgFiltriAnal->SetAllChecked(RepositoryModeOn);
    btnSelzFil->setText(QLatin1String(kDeselectAll));
}

// Fits the window to the mode: only repository mode shows the advanced group, and the grid and its
// strip use the room when it is absent. It can run at each change of the directory field, because
// it computes the widths afresh and does not add to the present ones.
void TForm1::UpdateAdvancedOptions() {
    gbOpzAvaAnal->setVisible(RepositoryModeOn);
    // Holds only until the next repaint, when FormPaint goes by the tick of cbOttmnAnal.
    lblOttim->setVisible(RepositoryModeOn);
    // Worked out at the design size, so that every window size follows from it.
    const int edge = layout_->DesignGeometry(RepositoryModeOn ? gbOpzAvaAnal : cgExtValide).left();
    for (QWidget* control : std::initializer_list<QWidget*>{TabellaEsiti, lblLuogo}) {
        QRect design = layout_->DesignGeometry(control);
        // Ends the control 5 short of its right neighbour. With the advanced group at 905 and the
        // control at 5 the width is 905 - 5 - 5 = 895; with the extensions at 1089 it is 1079.
        design.setWidth(edge - design.left() - 5);
        layout_->SetDesignGeometry(control, design);
    }
}

void TForm1::ComboDirOooChange() {
    UpdateAdvancedOptions();
}

void TForm1::cgExtValideItemClick() {
    UpdateSelectAllCaption(*btnSelzTutExt, *cgExtValide);
}

void TForm1::btnSelzTutExtClick() {
    ToggleSelectAll(*btnSelzTutExt, *cgExtValide);
}

void TForm1::cgFiltriAnalItemClick() {
    UpdateSelectAllCaption(*btnSelzFil, *cgFiltriAnal);
}

void TForm1::btnSelzFilClick() {
    ToggleSelectAll(*btnSelzFil, *cgFiltriAnal);
}

// The list of types counts only together with the optimisation, so without it the list and its
// button are greyed. The ticks stay and come back with it.
void TForm1::cbOttmnAnalChange() {
    cgFiltriAnal->setEnabled(cbOttmnAnal->isChecked());
    btnSelzFil->setEnabled(cbOttmnAnal->isChecked());
}

// Whole words can be chosen only for the standard search; the tick is kept while the box is
// greyed.
void TForm1::rbRicercaStandardChange() {
    cbSoloParInt->setEnabled(rbRicercaStandard->isChecked());
}

void TForm1::seNumThreadCompChange() {
    // The spin box keeps its value within its bounds; the live pool follows.
    SetConcurrentSearches(seNumThreadComp->value());
}

void TForm1::btnNuovaDirClick() {
    const QString text = ComboDirOoo->currentText();
    // Several directories joined by ";" are not one folder, so the dialog then opens without a
    // starting one. The chosen folder replaces the whole text, and a cancelled dialog leaves it as
    // it was.
    const QString start = text.contains(QLatin1Char(';')) ? QString() : text;
    if (const std::optional<QString> chosen =
            Dialogs().ChooseDirectory(this, QStringLiteral("Seleziona la directory"), start)) {
        ComboDirOoo->setEditText(*chosen);
    }
}

void TForm1::btnAggiungiDirClick() {
    if (const std::optional<QString> chosen =
            Dialogs().ChooseDirectory(this, QStringLiteral("Seleziona la directory"), QString())) {
        QString text = ComboDirOoo->currentText();
        // "/a" and "/b" become "/a;/b", and so does "/a;" with "/b", while an empty field becomes
        // just "/b". The separator is added only where it is needed, so no empty entry arises.
        if (!text.isEmpty() && !text.endsWith(QLatin1Char(';'))) {
            text += QLatin1Char(';');
        }
        ComboDirOoo->setEditText(text + *chosen);
    }
}

void TForm1::mnuSvuotaCacheClick() {
    const std::uint64_t size = TextCacheSize();
    if (size == 0) {
        ShowPlainMessage(QStringLiteral("La cache dei testi estratti è già vuota."));
        return;
    }
    // What is lost is time: every document is read again at the next search.
    const int answer = Dialogs().MessageBox(
        this,
        QStringLiteral("La cache contiene %1 di testo estratto dai documenti.\n\n"
                       "Svuotandola, alla prossima ricerca i documenti saranno letti di nuovo.\n"
                       "Svuotare la cache?")
            .arg(QLocale(QLocale::Italian, QLocale::Italy)
                     .formattedDataSize(static_cast<qint64>(size), 1, QLocale::DataSizeSIFormat)),
        QStringLiteral("Svuota la cache dei testi estratti"), mbYesNo | mbIconWarning | mbDefaultButton2);
    // Only an explicit yes empties the cache; closing the question counts as a refusal.
    if (answer != idYes) {
        return;
    }
    // The returned text is the reason of a failure, and an empty one means that the cache was
    // emptied.
    if (const std::string problem = ClearTextCache(); !problem.empty()) {
        ShowStandardMessage(0, Q(problem));
        return;
    }
    ShowPlainMessage(QStringLiteral("La cache dei testi estratti è vuota."));
}

void TForm1::mnuCopiaPercorsoClick() {
    std::vector<std::string> paths;
    for (const int row : TabellaEsiti->SelectedRows()) {
        // The title row can be part of a selection and has no document, so it is left out. If
        // nothing else remains, the message appears and the clipboard keeps its content.
        if (row >= 1 && row < TabellaEsiti->RowCount()) {
            paths.push_back(DocumentPathOfRow(row));
        }
    }
    if (paths.empty()) {
        ShowStandardMessage(20);
        return;
    }
    CopyPathsToClipboard(paths);
}

void TForm1::MenuItem1Click() {
    OpenHelpIndex();
}

void TForm1::MenuItem2Click() {
    ShowAboutWindow(Q(ProgramName()), QLatin1String(kProgramVersion));
}

void TForm1::MenuItem6Click() {
    ManageNautilusScript(false);
}

void TForm1::MenuItem7Click() {
    ManageNautilusScript(true);
}

// Forgets the saved fields as well as resetting the visible ones; otherwise the next start would
// bring them back. With the file gone, a start outside repository mode counts as a first one and
// shows the about window, unless a search has saved the fields again. The calls with an error code
// do not throw, so the fields are reset in either case.
void TForm1::MenuItem4Click() {
    if (SearchRunning) {
        return;
    }
    std::error_code error;
    const std::string file = SettingsFileName();
    if (std::filesystem::exists(file, error)) {
        std::filesystem::remove(file, error);
    }
    InitialiseFields();
}

void TForm1::TimerAggVideoTimer() {
    ProcessPendingEvents();
}

// Derives the state from the start button, so callers must show or hide that button first.
// isHidden tells what was asked of the button itself, while isVisible would also be false whenever
// the window is not shown. The last call processes waiting events, so other handlers may run
// before this returns.
void TForm1::EnableInputControls() {
    const bool enabled = !btnIniziaRicerca->isHidden();
    for (QWidget* control :
         std::initializer_list<QWidget*>{ComboDirOoo, EditFilesOoo, ComboStrDaCerc, btnNuovaDir,
                                         btnAggiungiDir, Panel3, GroupBox1, cgExtValide}) {
        control->setEnabled(enabled);
    }
    if (!gbOpzAvaAnal->isHidden()) {
        gbOpzAvaAnal->setEnabled(enabled);
    }
    ProcessPendingEvents();
}

// Mode 0 saves and any other mode restores. Both use the one list of components built here, so a
// field added to it is saved and restored alike.
void TForm1::SaveOrRestoreSearchFields(int mode) {
    const std::string file = SettingsFileName();
    TArrayComponenti components;
    for (QWidget* control : std::initializer_list<QWidget*>{
             ComboDirOoo, EditFilesOoo, ComboStrDaCerc, cbCercaNelleSottoDir, cbCaseSensitive,
             cbSoloParInt, cbSistTab, cbIgnoraAccenti, cbLeggiScansioni, rbRicercaStandard,
             rbTutteLeParole, rbAlmenoUnaParola, cgExtValide, cbOttmnAnal, cgFiltriAnal}) {
        // The two combos keep their last entries as well as their text, up to kHistoryLimit; the
        // other controls have no history and pass 0.
        const bool history = control == ComboDirOoo || control == ComboStrDaCerc;
        AddCfgComponent(components, control, TDatiDaSalvare::ddsTutto,
                        history ? kHistoryLimit : 0);
    }
    if (mode == 0) {
        SetStatusText(QStringLiteral("Salvataggio parametri per ricerca in corso"));
        SalvaCfg(components, file);
        return;
    }
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        // A first start: the program introduces itself before the window is
        // finished.
        if (!RepositoryMode()) {
            MenuItem2Click();
        }
        return;
    }
    SetStatusText(QStringLiteral("Ripristino parametri per ricerca in corso"));
    const std::vector<QString> unrestored = LeggiCfg(components, file);
    // Called directly because signals come only for values that changed, and the greying and
    // widths must fit the restored fields in either case.
    ComboDirOooChange();
    rbRicercaStandardChange();
    SetStatusText(QString());
    // A value that cannot be restored does not stop the start: the field keeps what
    // InitialiseFields gave it, and one message names all such fields.
    if (!unrestored.empty()) {
        QStringList fields;
        for (const QString& field : unrestored) {
            fields.push_back(QLatin1Char('"') + field + QLatin1Char('"'));
        }
        ShowStandardMessage(
            0, QStringLiteral("Il file delle impostazioni contiene un valore non valido per:\n") +
                   fields.join(QStringLiteral("\n")) +
                   QStringLiteral("\n\nQuesti campi hanno il valore iniziale; gli altri sono "
                                  "stati ripristinati."));
    }
}

// Carries a search from the click to its summary. It checks the fields, saves them, enters the
// busy state, runs the search with callbacks into this window, and leaves the busy state through
// FinishRun on both ways out. It returns only when the run is over; until then the window lives on
// the events the callbacks process. The test on SearchRunning turns away a second start that
// arrives through those events.
void TForm1::btnIniziaRicercaClick() {
    if (SearchRunning) {
        return;
    }
    TimerAggVideo->setInterval(300);
    TimerAggVideo->start();
    if (!ValidateFields()) {
        // The rows of the last search do not stay under fields that no
        // longer describe them.
        ClearResults();
        return;
    }

    // An empty pattern has passed the check and means all names. It is written into the field, so
    // that the saved settings and the report show what was searched.
    if (EditFilesOoo->text().isEmpty()) {
        EditFilesOoo->setText(QStringLiteral("*"));
    }
    // A relative start directory means the folder it names now: the field and
    // its history keep that folder, whatever the current one becomes. (The
    // analysis repository is named by its drive letters, as written.)
    if (const QString absolute = Q(AbsoluteStartDirectories(U(ComboDirOoo->currentText())));
        !RepositoryModeOn && absolute != ComboDirOoo->currentText()) {
        ComboDirOoo->setEditText(absolute);
    }
    // Comes after the directories were made absolute, so that the history keeps the full folder
    // and not the relative text.
    AddToComboHistory(kHistoryLimit, *ComboStrDaCerc);
    AddToComboHistory(kHistoryLimit, *ComboDirOoo);
    // A toggle: FinishRun calls it once more to undo it. A new way out of this method after this
    // line must therefore pass through FinishRun, or the window stays busy.
    ToggleBusyState(*this, QLatin1String(kExempt));
    btnInterrompi->show();
    // Set before EnableInputControls, which processes waiting events: an Enter handled there would
    // otherwise start a second search inside this one.
    SearchRunning = true;
    // Nothing resets the fields under a running search.
    MenuItem4->setEnabled(false);
    btnIniziaRicerca->hide();
    EnableInputControls();
    const auto start = std::chrono::steady_clock::now();
    SearchInterrupted = false;
    try {
        // Saving comes before ClearResults because it leaves a status text behind, which
        // ClearResults removes.
        SaveOrRestoreSearchFields(0);
    } catch (const std::exception& e) {
        // Not being able to remember the fields is no reason not to search.
        ReportUnexpectedError(Q(e.what()));
    }
    ClearResults();
    // A start directory that cannot be searched is listed with the documents
    // that could not be read, and the others are searched.
    const TSearchParams search = ReadSearchFields();
    // Must follow ClearResults, which empties ErrorList and would drop these lines.
    for (const TStartDirectoryProblem& problem : StartDirectoryProblems(search.StartDirectories)) {
        ErrorList.push_back(FolderProblemLine(problem.Path, problem.Reason));
    }

    // Lives on the stack of this call, so currentRun_ may point to it only while Run is at work;
    // both ways out set the pointer back to null.
    TSearchRunCore run;
    run.SetSearch(search);
    // The run keeps the options it started with, whatever happens to the
    // fields meanwhile.
    run.ReadJobOptions = [job = JobOptionsOf(search)] { return job; };
    // Status texts and listed files are the run's heartbeat: the window
    // takes its events there too (the bridge keeps that cheap), so a long
    // listing never leaves it deaf for long.
    run.OnStatus = [this](const std::string& text) {
        SetStatusText(Q(text));
        CurrentBridge().ProcessPendingEvents();
    };
    run.OnFileListed = [](const std::string&) { CurrentBridge().ProcessPendingEvents(); };
    // The documents, handed to the workers in batches: redrawing the grid
    // for each found one would make the run wait for the window.
    run.HandOffPeriod = std::chrono::milliseconds(TStatusDisplay::kPeriodMs);
    // The filter state is read now and captured by value, so later changes to the ticks do not
    // reach the run.
    ApplyRepositoryOptions(run, RepositoryModeOn,
                           [state = ReadAnalysisFilterState()] { return state; });
    run.OnResult = [this](const TResultRow& row) { AppendResultRow(row); };
    run.OnError = [this](const TErrorLine& error) { ErrorList.push_back(error.Line); };

    // From here on the stop button can reach the run, and the status display gets its figures.
    currentRun_ = &run;
    try {
        run.Run();
    } catch (const std::exception& e) {
        // The run core has already taken its pool and list down; the window
        // must not stay in the running state.
        currentRun_ = nullptr;
        ReportUnexpectedError(Q(e.what()));
        SetStatusText(QString());
        FinishRun();
        return;
    }
    currentRun_ = nullptr;
    const auto elapsed = std::chrono::steady_clock::now() - start;

    // The end of the run shows (the summary, the start button back) before
    // anything is said about it.
    const auto found = static_cast<std::int64_t>(TabellaEsiti->RowCount() - 1);
    // The grid's count includes the title row, so 13 rows are reported as 12 documents. The time
    // was taken from before the fields were saved, and so includes that step.
    SetStatusText(
        Q(RunSummaryText(SearchInterrupted, found, run.Total(),
                         std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count())));
    TabellaEsiti->setFocus();
    FinishRun();
    // Shown after FinishRun because the modal window holds this call until it is closed; by then
    // the main window must be out of the running state.
    if (!ErrorList.empty()) {
        ShowErrorList();
    }
    if (TTextCache* cache = CurrentTextCache(); cache != nullptr) {
        // Asked once at the end, so trouble with storing texts gives one message and does not
        // interrupt the search.
        if (const std::string failure = cache->TakeStoreFailure(); !failure.empty()) {
            ReportUnexpectedError(QStringLiteral("Impossibile salvare nella cache dei testi "
                                                 "estratti (i documenti saranno letti di "
                                                 "nuovo): ") +
                                  Q(failure));
        }
    }
}

// Undoes what the start of a run changed, after a normal end and after an exception alike. The
// start button must be shown before EnableInputControls, which enables the fields only if that
// button is not hidden.
void TForm1::FinishRun() {
    status_->Show();
    // Whatever a message box or window did to the cursor meanwhile, the run
    // leaves the busy state here.
    SetScreenCursor(Qt::WaitCursor);
    ToggleBusyState(*this, QLatin1String(kExempt));
    btnInterrompi->hide();
    btnIniziaRicerca->show();
    EnableInputControls();
    // Cleared after EnableInputControls has processed the waiting events, so an Enter or a close
    // among them still meets a running search and not a half-finished clean-up.
    SearchRunning = false;
    MenuItem4->setEnabled(true);
}

// Leaves only the title row. The sort marks go too, because the rows of the next search arrive in
// the order they are found.
void TForm1::ClearResults() {
    SetStatusText(QString());
    TabellaEsiti->SetRowCount(1);
    ColumnHelper.ClearSortStates();
    ColumnHelper.UpdateTitleImages(*TabellaEsiti);
    lblLuogo->clear();
    ErrorList.clear();
}

void TForm1::ShowErrorList() {
    TFormEmettiErrori form(this);
    form.setWindowTitle(QStringLiteral("Elenco documenti che non sono riuscito ad aprire"));
    form.SetLines(std::vector<std::string>(ErrorList.begin(), ErrorList.end()));
    Dialogs().ShowModal(form);
}

// Only asks the run to stop. SearchRunning stays true until Run has returned and FinishRun is
// done, so the start button shown again here has no effect before then. SearchInterrupted is what
// makes the summary tell of a stopped search.
void TForm1::btnInterrompiClick() {
    SearchInterrupted = true;
    btnInterrompi->hide();
    btnIniziaRicerca->show();
    EnableInputControls();
    if (currentRun_ != nullptr) {
        currentRun_->Interrupt();
    }
    ProcessPendingEvents();
}

// Closes the window without the user, for a termination signal. It cannot close at once, since a
// run or a modal window may still be active further up the call stack, so it asks for the stop and
// then looks again every 100 milliseconds. Each tick closes one modal window, such as the error
// list after an interrupted run, and the main window closes when no other modal one is left and
// the run is over.
void TForm1::CloseOnRequest() {
    if (SearchRunning) {
        btnInterrompiClick();
    }
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] {
        if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != this) {
            modal->close();
        } else if (!SearchRunning) {
            close();
        }
    });
    timer->start(100);
}

void TForm1::closeEvent(QCloseEvent* event) {
    // While a run is active btnIniziaRicercaClick is still on the stack and uses the window, so
    // closing is refused. CloseOnRequest waits for the end of the run and does not meet this
    // message.
    if (SearchRunning) {
        event->ignore();
        ShowStandardMessage(
            0,
            QStringLiteral("Impossibile chiudere il programma mentre è in corso una ricerca.\n\n"
                           "Se vuoi interrompere la ricerca, clicca sul bottone \"Interrompi\"."));
        return;
    }
    event->accept();
}

// Receives the keys that the focused control did not use up itself. The search runs inside this
// call, so the base class gets the key only after the run has ended.
void TForm1::keyPressEvent(QKeyEvent* event) {
    // Enter anywhere in the window starts a search; the key travels on.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !SearchRunning) {
        btnIniziaRicercaClick();
    }
    QMainWindow::keyPressEvent(event);
}

}  // namespace quelvano

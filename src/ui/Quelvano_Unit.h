// The main window: the search fields and options, the results grid, and the
// search run behind "Inizia la ricerca".
#pragma once

#include <QMainWindow>
#include <QStringList>

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "AnalysisFilters.h"
#include "KetivoStringGrid.h"
#include "SearchRecords.h"
#include "SearchReport.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QProgressBar;
class QStatusBar;
class QTimer;
class QToolBar;
class QToolButton;

namespace quelvano {

class TDesignLayout;
class TStatusDisplay;

class TCheckGroup;
class TFrameGestPayPal;
class TSearchRunCore;

// The captions of the buttons that tick or clear a whole list.
inline constexpr const char* kSelectAll = "Seleziona Tutto";
inline constexpr const char* kDeselectAll = "Deseleziona Tutto";

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The steps that follow the design: options, grid, saved fields, the start
    // directory given on the command line (arguments without the program).
    void FormCreate(const QStringList& arguments);
    void FormPaint();

    void btnIniziaRicercaClick();
    void btnInterrompiClick();
    // A request from outside (a termination signal): interrupts a running
    // search, dismisses what waits for the user, and closes the window as
    // soon as nothing runs.
    void CloseOnRequest();
    void btnNuovaDirClick();
    void btnAggiungiDirClick();
    void ComboDirOooChange();
    void cgExtValideItemClick();
    void btnSelzTutExtClick();
    void cgFiltriAnalItemClick();
    void btnSelzFilClick();
    void cbOttmnAnalChange();
    void rbRicercaStandardChange();
    void seNumThreadCompChange();
    void MenuItem1Click();
    void MenuItem2Click();
    void MenuItem4Click();
    void MenuItem6Click();
    void MenuItem7Click();
    // Empties the cache of the text extracted from documents.
    void mnuSvuotaCacheClick();
    void TimerAggVideoTimer();
    void TabellaEsitiResize();
    void TabellaEsitiHeaderClick(int column);
    void TabellaEsitiDblClick();
    // The strip under the grid: where the current row's text was found.
    void TabellaEsitiCurrentRowChanged();
    void mnuApriDirClick();
    void mnuCopiaPercorsoClick();
    void tbEsportaClick();
    void tbSalvaCsvClick();
    // The report of the last search in a list window, proposing that file name.
    void ShowSearchReport(const QString& proposedName);
    // The path of the document a grid row shows.
    std::string DocumentPathOfRow(int row) const;
    // The repository options as the controls show them now.
    TAnalysisFilterState ReadAnalysisFilterState() const;
    // What the report says about the search: the fields and options as shown.
    TSearchReportFields ReadReportFields() const;
    void InitialiseFields();
    void UpdateAdvancedOptions();
    void EnableInputControls();
    void SaveOrRestoreSearchFields(int mode);
    void AppendResultRow(const TResultRow& row);
    void SetStatusText(const QString& text);
    QString StatusText() const;

    bool SearchRunning = false;
    bool SearchInterrupted = false;
    std::vector<TSearchError> ErrorList;
    std::vector<std::string> ExtensionList;
    std::string PdfConverterPath;
    bool RepositoryModeOn = false;
    TRodorColStringGrid ColumnHelper;

    // Controls, named as the design names them.
    QToolBar* ToolBar1;
    QToolButton* tbEsporta;
    QToolButton* tbSalvaCsv;
    QLabel* Label1;
    QComboBox* ComboDirOoo;
    QPushButton* btnNuovaDir;
    QPushButton* btnAggiungiDir;
    QLabel* Label2;
    QLineEdit* EditFilesOoo;
    QLabel* Label3;
    QComboBox* ComboStrDaCerc;
    QFrame* Panel3;
    QCheckBox* cbCercaNelleSottoDir;
    QCheckBox* cbCaseSensitive;
    QCheckBox* cbSoloParInt;
    QCheckBox* cbSistTab;
    QCheckBox* cbIgnoraAccenti;
    // Greyed out, its hint saying why, when this machine cannot read scans.
    QCheckBox* cbLeggiScansioni;
    QGroupBox* GroupBox1;
    QRadioButton* rbRicercaStandard;
    QRadioButton* rbTutteLeParole;
    QRadioButton* rbAlmenoUnaParola;
    QPushButton* btnIniziaRicerca;
    QPushButton* btnInterrompi;
    TFrameGestPayPal* FrameGestPayPal1;
    QGroupBox* gbNumThreadComp;
    QSpinBox* seNumThreadComp;
    QLabel* lblOttim;
    QLabel* lblLuogo;  // the place and the words around the current row's occurrence
    TStringGrid* TabellaEsiti;
    QGroupBox* gbOpzAvaAnal;
    QCheckBox* cbOttmnAnal;
    TCheckGroup* cgFiltriAnal;
    QPushButton* btnSelzFil;
    TCheckGroup* cgExtValide;
    QPushButton* btnSelzTutExt;
    QStatusBar* StatusBar1;
    // In the status bar during a run: moving while the documents are listed,
    // then the documents handed out of the total.
    QProgressBar* pbAvanzamento;
    QTimer* TimerAggVideo;
    QMenu* PopupMenu1;
    QAction* mnuApriDir;
    QAction* mnuCopiaPercorso;
    QAction* MenuItem4;
    QAction* mnuSvuotaCache;
    QAction* MenuItem6;
    QAction* MenuItem7;
    QAction* mnuCreaIconaDesktop;
    QAction* mnuCreaIconaAvvioVeloce;
    QAction* MenuItem1;
    QAction* MenuItem2;

Q_SIGNALS:
    // Every status text, also those the status bar skips during a run.
    void StatusChanged(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Quelvano_Controls.cpp: the menus and the controls of the client area.
    void BuildMenus();
    void BuildControls();
    void SetupResultsGrid();
    void FinishRun();
    // Empties the grid, the strip under it, the status text and the error list.
    void ClearResults();
    void ShowErrorList();
    bool ValidateFields();
    // The fields as typed, and the match options alone.
    TSearchParams ReadSearchFields() const;
    TMatchOptions ReadMatchOptions() const;
    // Greys out "Leggi le scansioni (OCR)" when this machine cannot read
    // scans, its hint saying what it lacks.
    void ShowScanReadingAvailable();

    TSearchRunCore* currentRun_ = nullptr;
    TDesignLayout* layout_ = nullptr;  // places the controls of the client area
    TStatusDisplay* status_ = nullptr;
    // Where the last CSV table went (empty: none yet).
    QString csvFolder_;
};

}  // namespace quelvano

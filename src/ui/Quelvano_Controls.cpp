// The main window's controls and menus, made and placed as the design draws
// them; what they do is wired in Quelvano_Unit.cpp.
#include "Quelvano_Unit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include <limits>

#include "DesignLayout.h"
#include "GestPayPal_Unit.h"
#include "Pictures.h"
#include "TCheckGroup.h"

namespace quelvano {

namespace {

// Height of a group box caption: the design's positions inside a group are
// measured from below it.
constexpr int kGroupCaption = 18;

// A field whose drop-down list is its history. Nothing completes what is
// typed: Enter searches the text in the field, not a longer one of the history
// that an inline completion had added (nor one that differs in letter case).
// Its text is kept whole, however long.
QComboBox* HistoryCombo(QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    // Enter adds nothing to the list by itself: btnIniziaRicercaClick puts the text into the
    // history when a valid search starts.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);
    combo->setDuplicatesEnabled(true);
    // A Qt line edit cuts its text at 32767 characters unless told otherwise, which a long list of
    // directories could pass.
    combo->lineEdit()->setMaxLength(std::numeric_limits<int>::max());
    return combo;
}

}  // namespace

// Only makes the actions and stores them in their members; the constructor connects them
// afterwards and would connect null pointers if this had not run first.
void TForm1::BuildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    QMenu* actions = bar->addMenu(QStringLiteral("&Azioni"));
    actions->setObjectName(QStringLiteral("MenuItem3"));
    MenuItem4 = actions->addAction(QStringLiteral("&Inizializza tutti i campi"));
    MenuItem4->setObjectName(QStringLiteral("MenuItem4"));
    mnuSvuotaCache = actions->addAction(QStringLiteral("Svuota la cache dei testi estratti"));
    mnuSvuotaCache->setObjectName(QStringLiteral("mnuSvuotaCache"));
    actions->addSeparator()->setObjectName(QStringLiteral("MenuItem5"));
    // FormCreate appends " per Nautilus" to this caption and to the next one, so the user sees a
    // longer text than the one written here.
    MenuItem6 = actions->addAction(QStringLiteral("Aggiungi a menù contestuale directories"));
    MenuItem6->setObjectName(QStringLiteral("MenuItem6"));
    MenuItem7 = actions->addAction(QStringLiteral("Togli da menù contestuale directories"));
    MenuItem7->setObjectName(QStringLiteral("MenuItem7"));
    actions->addSeparator()->setObjectName(QStringLiteral("MenuItem8"));
    // This action and the next are made with the rest of the menu, but FormCreate hides them
    // before the window is shown.
    mnuCreaIconaDesktop = actions->addAction(QStringLiteral("Crea icona sul Desktop"));
    mnuCreaIconaDesktop->setObjectName(QStringLiteral("mnuCreaIconaDesktop"));
    mnuCreaIconaAvvioVeloce = actions->addAction(QStringLiteral("Crea icona in \"Avvio veloce\""));
    mnuCreaIconaAvvioVeloce->setObjectName(QStringLiteral("mnuCreaIconaAvvioVeloce"));
    QMenu* help = bar->addMenu(QStringLiteral("&?"));
    help->setObjectName(QStringLiteral("miHelp"));
    MenuItem1 = help->addAction(QStringLiteral("&Contenuti guida"));
    MenuItem1->setObjectName(QStringLiteral("MenuItem1"));
    MenuItem2 = help->addAction(QStringLiteral("&Informazioni su Quelvano"));
    MenuItem2->setObjectName(QStringLiteral("MenuItem2"));
}

// Makes the controls as children of one central widget, which owns them through Qt's parent links,
// and places them by coordinates drawn for a client area of 1197 x 756. What sits inside a panel,
// group box or the status bar is positioned relative to that parent and moves with it. Lists stay
// empty and some captions blank until FormCreate fills them. It must run once, before the
// constructor makes the status display and the connections, since both use the pointers set here.
void TForm1::BuildControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(client);
    // Kept in a member because UpdateAdvancedOptions later changes the design width of the grid
    // and of the strip under it.
    layout_ = new TDesignLayout(*client, QSize(1197, 756));
    TDesignLayout* layout = layout_;
    // Returns the widget it was given, so that a control can be named inside the call that places
    // it.
    const auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };

    ToolBar1 = new QToolBar(client);
    named(ToolBar1, "ToolBar1");
    ToolBar1->setIconSize(QSize(22, 22));
    ToolBar1->setMovable(false);
    tbEsporta = new QToolButton(ToolBar1);
    named(tbEsporta, "tbEsporta");
    tbEsporta->setText(QStringLiteral("Esporta i risultati"));
    tbEsporta->setToolTip(QStringLiteral("Salva i risultati della ricerca su file"));
    tbEsporta->setIcon(ActionIcon("document-export"));
    ToolBar1->addWidget(tbEsporta);
    tbSalvaCsv = new QToolButton(ToolBar1);
    named(tbSalvaCsv, "tbSalvaCsv");
    tbSalvaCsv->setToolTip(QStringLiteral("Salva tabella in formato CSV"));
    tbSalvaCsv->setIcon(ActionIcon("x-office-spreadsheet"));
    ToolBar1->addWidget(tbSalvaCsv);
    layout->Place(ToolBar1, 0, 0, 1197, 27, akLeft | akTop | akRight);

    Label1 = new QLabel(QStringLiteral("Directory di partenza:"), client);
    // The labels pass -1 in place of a width and a height, so no size is fixed for them here.
    layout->Place(named(Label1, "Label1"), 5, 30, -1, -1);
    ComboDirOoo = HistoryCombo(client);
    // At the design size the field ends at 150 + 470 = 620 and the first button starts at 629. The
    // field is anchored on both sides and the buttons only on the right, so extra window width
    // goes to the field.
    layout->Place(named(ComboDirOoo, "ComboDirOoo"), 150, 26, 470, 27, akLeft | akTop | akRight);
    btnNuovaDir = new QPushButton(QStringLiteral("Nuova Dir"), client);
    layout->Place(named(btnNuovaDir, "btnNuovaDir"), 629, 26, 72, 32, akTop | akRight);
    btnAggiungiDir = new QPushButton(QStringLiteral("Aggiungi Dir"), client);
    layout->Place(named(btnAggiungiDir, "btnAggiungiDir"), 701, 26, 77, 32, akTop | akRight);

    Label2 = new QLabel(QStringLiteral("Files in cui cercare:"), client);
    layout->Place(named(Label2, "Label2"), 5, 73, -1, -1);
    EditFilesOoo = new QLineEdit(client);
    EditFilesOoo->setMaxLength(std::numeric_limits<int>::max());
    layout->Place(named(EditFilesOoo, "EditFilesOoo"), 150, 69, 470, 27, akLeft | akTop | akRight);
    Label3 = new QLabel(QStringLiteral("Stringa da cercare:"), client);
    layout->Place(named(Label3, "Label3"), 5, 116, -1, -1);
    ComboStrDaCerc = HistoryCombo(client);
    layout->Place(named(ComboStrDaCerc, "ComboStrDaCerc"), 150, 112, 470, 27,
                  akLeft | akTop | akRight);

    // The panel lets EnableInputControls grey the six boxes with one call. Its height is six rows
    // of 24, that is 144; a seventh row would need a taller panel.
    Panel3 = new QFrame(client);
    Panel3->setFrameShape(QFrame::NoFrame);
    layout->Place(named(Panel3, "Panel3"), 628, 63, 208, 144, akTop | akRight);
    // Takes the member pointer by reference and sets it, then puts the box at the given top inside
    // Panel3. The parent must therefore exist already.
    const auto check = [&](QCheckBox*& box, const char* name, const char* caption, int top) {
        box = new QCheckBox(QString::fromUtf8(caption), Panel3);
        named(box, name);
        box->setGeometry(0, top, 208, 24);
    };
    check(cbCercaNelleSottoDir, "cbCercaNelleSottoDir", "Cerca anche nelle sottodir.", 0);
    check(cbCaseSensitive, "cbCaseSensitive", "Confronta Maiuscole/Minuscole", 24);
    check(cbSoloParInt, "cbSoloParInt", "Solo parole intere", 48);
    check(cbSistTab, "cbSistTab", "Sistema spazi doppi e tabulazioni", 72);
    // The initial tick of this box comes from here: InitialiseFields does not set it.
    cbSistTab->setChecked(true);
    check(cbIgnoraAccenti, "cbIgnoraAccenti", "Ignora accenti", 96);
    check(cbLeggiScansioni, "cbLeggiScansioni", "Leggi le scansioni (OCR)", 120);
    // Uses cbLeggiScansioni, so it can only be called once that box has been made.
    ShowScanReadingAvailable();

    GroupBox1 = new QGroupBox(QStringLiteral("Cosa cercare:"), client);
    layout->Place(named(GroupBox1, "GroupBox1"), 837, 26, 143, 110, akTop | akRight);
    // The caption height is added to the given top: the buttons stand at 18, 43 and 68, and the
    // last ends at 92 inside a box of 110. Sharing this parent is also what makes Qt untick one
    // when another is ticked.
    const auto radio = [&](QRadioButton*& button, const char* name, const char* caption, int top) {
        button = new QRadioButton(QString::fromUtf8(caption), GroupBox1);
        named(button, name);
        button->setGeometry(5, kGroupCaption + top, 136, 24);
    };
    radio(rbRicercaStandard, "rbRicercaStandard", "Ricerca standard", 0);
    radio(rbTutteLeParole, "rbTutteLeParole", "Tutte le parole", 25);
    radio(rbAlmenoUnaParola, "rbAlmenoUnaParola", "Almeno una parola", 50);
    // Ticked before the constructor connects the toggled signals, so no handler runs yet.
    rbRicercaStandard->setChecked(true);

    btnIniziaRicerca = new QPushButton(QStringLiteral("Inizia la ricerca"), client);
    btnIniziaRicerca->setDefault(true);
    layout->Place(named(btnIniziaRicerca, "btnIniziaRicerca"), 1001, 32, 108, 37, akTop | akRight);
    btnInterrompi = new QPushButton(QStringLiteral("Interrompi"), client);
    // The object name must stay equal to kExempt in Quelvano_Unit.cpp, which is passed to
    // ToggleBusyState at the start and end of a run.
    layout->Place(named(btnInterrompi, "btnInterrompi"), 1001, 88, 108, 37, akTop | akRight);
    // Hidden between runs: btnIniziaRicercaClick shows it, and FinishRun or a click on it hides it
    // again.
    btnInterrompi->hide();
    FrameGestPayPal1 = new TFrameGestPayPal(client);
    // The frame may already have hidden itself. Its state is read before it is placed and set
    // again afterwards, so that placing it cannot change it. isHidden is asked and not isVisible,
    // because no child is visible until the window itself is shown.
    const bool donation = !FrameGestPayPal1->isHidden();
    layout->Place(named(FrameGestPayPal1, "FrameGestPayPal1"), 1001, 138, 159, 46, akTop | akRight);
    FrameGestPayPal1->setVisible(donation);

    gbNumThreadComp = new QGroupBox(QStringLiteral("N° di ricerche contemporanee:"), client);
    layout->Place(named(gbNumThreadComp, "gbNumThreadComp"), 5, 151, 213, 55);
    seNumThreadComp = new QSpinBox(gbNumThreadComp);
    named(seNumThreadComp, "seNumThreadComp");
    seNumThreadComp->setGeometry(64, kGroupCaption + 6, 50, 25);
    // The upper bound is set in FormCreate, from the limit worked out for this process.
    seNumThreadComp->setMinimum(1);

    lblOttim = new QLabel(QStringLiteral("Ottimizzazione analisi attivata"), client);
    QFont big = lblOttim->font();
    big.setPointSize(14);
    big.setBold(true);
    big.setItalic(true);
    big.setUnderline(true);
    lblOttim->setFont(big);
    lblOttim->setStyleSheet(QStringLiteral("color: red"));
    layout->Place(named(lblOttim, "lblOttim"), 280, 161, -1, -1);
    // FormPaint decides at each repaint whether this label shows, from the tick of cbOttmnAnal.
    lblOttim->hide();

    // The width drawn here is provisional, as UpdateAdvancedOptions replaces it. The height leads
    // to 207 + 494 = 701, two short of the strip at 703, and FormPaint keeps to the same gap.
    TabellaEsiti = new TStringGrid(client);
    layout->Place(named(TabellaEsiti, "TabellaEsiti"), 5, 207, 860, 494,
                  akLeft | akTop | akRight | akBottom);
    // One line under the grid: where the selected document holds the text.
    lblLuogo = new QLabel(client);
    // TabellaEsitiCurrentRowChanged writes markup with its texts escaped; fixing the format keeps
    // Qt from guessing, text by text, whether it is markup.
    lblLuogo->setTextFormat(Qt::RichText);
    lblLuogo->setWordWrap(false);
    lblLuogo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblLuogo->setFrameShape(QFrame::StyledPanel);
    layout->Place(named(lblLuogo, "lblLuogo"), 5, 703, 860, 24, akLeft | akRight | akBottom);

    // The group spans 905 to 1079 across and 207 to 727 down. The strip (703 + 24) and the button
    // under the extensions (696 + 31) end at 727 too, so a change to one of these means changing
    // the others.
    gbOpzAvaAnal = new QGroupBox(QStringLiteral("Opzioni avanzate:"), client);
    layout->Place(named(gbOpzAvaAnal, "gbOpzAvaAnal"), 905, 207, 174, 520,
                  akTop | akRight | akBottom);
    cbOttmnAnal = new QCheckBox(QStringLiteral("Ottimizzazione analisi"), gbOpzAvaAnal);
    named(cbOttmnAnal, "cbOttmnAnal");
    cbOttmnAnal->setToolTip(
        QStringLiteral("Se trovata la stessa analisi in più versioni, \n"
                       "la ricerca viene effettuata solo nell'analisi \n"
                       "appartenente alla versione \"Maggiore\""));
    cbOttmnAnal->setGeometry(6, kGroupCaption + 2, 164, 24);
    cgFiltriAnal = new TCheckGroup(QStringLiteral("Cerca solo se analisi di tipo:"), gbOpzAvaAnal);
    named(cgFiltriAnal, "cgFiltriAnal");
    cgFiltriAnal->setGeometry(4, kGroupCaption + 30, 166, 300);
    // The caption doubles as the state that ToggleSelectAll reads, so it must be one of the two
    // constants and not another text.
    btnSelzFil = new QPushButton(QLatin1String(kDeselectAll), gbOpzAvaAnal);
    named(btnSelzFil, "btnSelzFil");
    btnSelzFil->setGeometry(20, kGroupCaption + 336, 134, 31);
    // Shown by UpdateAdvancedOptions in repository mode only. EnableInputControls leaves the group
    // alone while it is hidden.
    gbOpzAvaAnal->hide();

    cgExtValide = new TCheckGroup(QStringLiteral("Estensioni valide:"), client);
    layout->Place(named(cgExtValide, "cgExtValide"), 1089, 207, 103, 484,
                  akTop | akRight | akBottom);
    // Below the list, always in view (the list scrolls when its kinds need
    // more room than the window gives it).
    btnSelzTutExt = new QPushButton(client);
    layout->Place(named(btnSelzTutExt, "btnSelzTutExt"), 1089, 696, 103, 31, akRight | akBottom);

    StatusBar1 = new QStatusBar(client);
    StatusBar1->setSizeGripEnabled(false);
    pbAvanzamento = new QProgressBar(StatusBar1);
    pbAvanzamento->setObjectName(QStringLiteral("pbAvanzamento"));
    pbAvanzamento->setFixedWidth(200);
    pbAvanzamento->setTextVisible(false);
    // The bar becomes a permanent widget, so status messages do not cover it. TStatusDisplay
    // receives it together with the status bar.
    StatusBar1->addPermanentWidget(pbAvanzamento);
    pbAvanzamento->hide();
    layout->Place(named(StatusBar1, "StatusBar1"), 0, 756 - 19, 1197, 19,
                  akLeft | akRight | akBottom);

    // The grid is its parent and so deletes it. It opens from the custom context menu signal
    // connected in the constructor.
    PopupMenu1 = new QMenu(TabellaEsiti);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    mnuApriDir = PopupMenu1->addAction(QStringLiteral("Apri la directory"));
    mnuApriDir->setObjectName(QStringLiteral("mnuApriDir"));
    mnuCopiaPercorso = PopupMenu1->addAction(QStringLiteral("Copia percorso"));
    mnuCopiaPercorso->setObjectName(QStringLiteral("mnuCopiaPercorso"));
}

}  // namespace quelvano

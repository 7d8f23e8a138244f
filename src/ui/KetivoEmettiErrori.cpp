/*
 * Shows text lines in a list window and carries out the toolbar, menu and keyboard actions on
 * them. SetLines keeps the raw bytes in lineBytes_ and fills the list with their converted text;
 * row i and lineBytes_[i] are the same line, so both have to change together. Saving, mailing,
 * searching and looking for paths use the bytes, while copying and printing use the converted
 * text. The window is sized when it is shown, so the lines and KeepInFront have to be set before
 * that.
 */
#include "KetivoEmettiErrori.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <system_error>

#include "AsciiText.h"
#include "DesktopActions.h"
#include "Dialogs.h"
#include "FileWriting.h"
#include "FormUtilities.h"
#include "KetivoMessaggi.h"
#include "LinePrinting.h"
#include "MyMailObject.h"
#include "PathNames.h"
#include "Pictures.h"
#include "QtText.h"
#include "SearchRecords.h"
#include "StartupValues.h"

namespace quelvano {

namespace {

constexpr int kToolBarHeight = 40;
constexpr int kButtonHeight = 32;
constexpr int kListFontPoints = 9;

}  // namespace

TFormEmettiErrori::TFormEmettiErrori(QWidget* parent)
    : QDialog(parent),
      ListaErrori(new QListWidget(this)),
      ToolBar1(new QToolBar(this)),
      BitBtn1(new QPushButton(QStringLiteral("&Chiudi la visualizzazione dei messaggi"), this)),
      PopupMenu1(new QMenu(this)),
      Timer1(new QTimer(this)),
      savedCursor_(ScreenCursor()) {
    setObjectName(QStringLiteral("FormEmettiErrori"));
    resize(688, 104);
    // savedCursor_ took the earlier shape in the initialiser list, before this line changes it;
    // the destructor puts it back.
    SetScreenCursor(Qt::ArrowCursor);

    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(32, 32));
    ToolBar1->setMovable(false);
    connect(AddToolButton("ToolBtnCopia", QStringLiteral("Copia i messaggi negli appunti"),
                          "edit-copy"),
            &QToolButton::clicked, this, &TFormEmettiErrori::ToolBtnCopiaClick);
    connect(
        AddToolButton("ToolBtnStampa", QStringLiteral("Stampa lista messaggi"), "document-print"),
        &QToolButton::clicked, this, &TFormEmettiErrori::ToolBtnStampaClick);
    connect(AddToolButton("ToolButtonSalva", QStringLiteral("Salva i messaggi"), "document-save"),
            &QToolButton::clicked, this, &TFormEmettiErrori::ToolButtonSalvaClick);
    connect(
        AddToolButton("ToolButton1", QStringLiteral("Invia messaggi tramite email"), "mail-send"),
        &QToolButton::clicked, this, &TFormEmettiErrori::ToolButton1Click);
    connect(AddToolButton("ToolButtonTrova", QStringLiteral("Trova"), "edit-find"),
            &QToolButton::clicked, this, &TFormEmettiErrori::ToolButtonTrovaClick);
    connect(AddToolButton("ToolButtonTrovaSucc", QStringLiteral("Trova successivo"), "go-next"),
            &QToolButton::clicked, this, &TFormEmettiErrori::ToolButtonTrovaSuccClick);

    ListaErrori->setObjectName(QStringLiteral("ListaErrori"));
    ListaErrori->setFrameShape(QFrame::NoFrame);
    ListaErrori->setContextMenuPolicy(Qt::CustomContextMenu);
    QPalette palette = ListaErrori->palette();
    // The list takes the window's background colour, so that it looks like part of the dialog and
    // not like an input field.
    palette.setColor(QPalette::Base, this->palette().color(QPalette::Window));
    palette.setColor(QPalette::Text, Qt::black);
    ListaErrori->setPalette(palette);
    QAction* copyLine = PopupMenu1->addAction(QStringLiteral("Copia riga selezionata in memoria"));
    copyLine->setObjectName(QStringLiteral("MenuItem1"));
    connect(copyLine, &QAction::triggered, this, &TFormEmettiErrori::MenuItem1Click);
    connect(ListaErrori, &QListWidget::itemDoubleClicked, this,
            &TFormEmettiErrori::ListaErroriDblClick);
    connect(ListaErrori, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(ListaErrori->mapToGlobal(at)); });

    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setIcon(ActionIcon("window-close"));
    // In a QDialog a push button is auto-default unless told otherwise, and Enter would then press
    // it and close the window.
    BitBtn1->setAutoDefault(false);
    connect(BitBtn1, &QPushButton::clicked, this, &TFormEmettiErrori::BitBtn1Click);

    Timer1->setObjectName(QStringLiteral("Timer1"));
    // The timer stands still until FitListWindow starts it, which happens when KeepInFront is set.
    connect(Timer1, &QTimer::timeout, this, [] { BringApplicationToFront(); });
    PlaceControls();
}

TFormEmettiErrori::~TFormEmettiErrori() {
    SetScreenCursor(savedCursor_);
    BringApplicationToFront();
}

QToolButton* TFormEmettiErrori::AddToolButton(const char* name, const QString& hint,
                                              const char* icon) {
    auto* button = new QToolButton(ToolBar1);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(hint);
    button->setIcon(ActionIcon(icon));
    // The height of 40 equals kToolBarHeight; the two have to change together.
    button->setFixedSize(40, 40);
    ToolBar1->addWidget(button);
    return button;
}

// From top to bottom: toolbar 40, list, gap 4, button 32, gap 4. At a height of 104 the button
// starts at 104 - 32 - 4 = 68 and the list gets 68 - 4 - 40 = 24 pixels. A window too low for that
// gives the list a height of 0, not a negative one. The button's width is left as it is.
void TFormEmettiErrori::PlaceControls() {
    const int w = width();
    ToolBar1->setGeometry(0, 0, w, kToolBarHeight);
    const int buttonTop = height() - kButtonHeight - 4;
    BitBtn1->setGeometry((w - BitBtn1->width()) / 2, buttonTop, BitBtn1->width(), kButtonHeight);
    ListaErrori->setGeometry(0, kToolBarHeight, w, std::max(0, buttonTop - 4 - kToolBarHeight));
}

void TFormEmettiErrori::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    PlaceControls();
}

void TFormEmettiErrori::SetLines(std::vector<std::string> lines) {
    lineBytes_ = std::move(lines);
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(lineBytes_.size()));
    for (const std::string& line : lineBytes_) {
        texts.append(Q(line));
    }
    // Clearing first makes a second call replace the lines instead of adding to them.
    ListaErrori->clear();
    ListaErrori->addItems(texts);
}

QStringList TFormEmettiErrori::Lines() const {
    QStringList lines;
    lines.reserve(ListaErrori->count());
    for (int i = 0; i < ListaErrori->count(); ++i) {
        lines.append(ListaErrori->item(i)->text());
    }
    return lines;
}

// Estimates the size from the longest line and the number of lines. With 3 lines, the longest of
// 80 bytes, 9 points, 12 pixels, margin 0 and a screen of 1024 x 768: the width is 80 * 7 + 25 =
// 585, the height 3 * (13 + 2 + 5) + 100 = 160. Bytes are counted, not characters, so accented
// letters in UTF-8 make the window somewhat wider.
TListWindowSize ListWindowSize(const std::vector<std::string>& lines, int fontPoints,
                               int fontPixelHeight, int margin, int screenWidth, int screenHeight) {
    const int maxHeight = screenHeight - 100;
    const int maxWidth = screenWidth - 10;
    long long lineWidth = 0;
    for (const std::string& line : lines) {
        // Computed in 64 bits, because a very long line times the factor could overflow an int
        // before the screen limit is applied.
        lineWidth = std::max(lineWidth, static_cast<long long>(line.size()) * (fontPoints - 2));
    }
    const int lineHeight = std::abs(fontPixelHeight) + 1;
    const long long width = lineWidth + margin + 20 + 5;
    const int heightPerLine = lineHeight + 2 + 5;
    TListWindowSize size;
    // The floor of 300 is applied last and so wins over the screen limit. An empty list with
    // margin 0 gives a window of 300 x 100.
    size.Width = std::max(width < maxWidth ? static_cast<int>(width) : maxWidth, 300);
    const long long height = static_cast<long long>(lines.size()) * heightPerLine + 100;
    size.Height = static_cast<int>(std::min<long long>(height, maxHeight));
    return size;
}

void TFormEmettiErrori::DropTrailingEmptyLines() {
    // Both copies lose their last row in the same step, which keeps the row numbers matching.
    // Empty lines between others stay, and so does a last line made of blanks. takeItem hands the
    // item over to the caller, so it has to be deleted here.
    while (!lineBytes_.empty() && lineBytes_.back().empty()) {
        lineBytes_.pop_back();
        delete ListaErrori->takeItem(ListaErrori->count() - 1);
    }
}

void TFormEmettiErrori::FitListWindow() {
    // Trimmed before measuring, because each remaining line adds to the window's height.
    DropTrailingEmptyLines();
    QFont font = CourierNewFont();
    font.setPointSize(kListFontPoints);
    ListaErrori->setFont(font);
    QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    // Stands in when Qt reports no screen at all.
    const QSize screenSize = screen != nullptr ? screen->size() : QSize(1024, 768);
    const TListWindowSize size =
        ListWindowSize(lineBytes_, kListFontPoints, QFontInfo(font).pixelSize(),
                       width() - ListaErrori->width(), screenSize.width(), screenSize.height());
    move(x(), 1);
    resize(size.Width, size.Height);
    // PlaceControls centres the button but keeps its width, so the new width has to be set before
    // the layout is run again below.
    BitBtn1->resize(size.Width - 10, kButtonHeight);
    CentreHorizontally(*this, *BitBtn1);
    PlaceControls();
    ProcessPendingEvents();
    BringApplicationToFront();
    if (KeepInFront) {
        // The timer repeats, so the application is brought forward every 10 seconds and not just
        // once.
        Timer1->start(10000);
    }
}

void TFormEmettiErrori::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FitListWindow();
    // Centring needs the final size, so it follows FitListWindow.
    CentreOnWorkArea(*this, true);
    ListaErrori->setFocus();
}

// The modifiers are compared for equality, so Ctrl+Shift+F is not taken as Ctrl+F. Keys not
// handled here go to QDialog, where Escape closes the window.
void TFormEmettiErrori::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_F) {
        ToolButtonTrovaClick();
        return;
    }
    if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_P) {
        ToolBtnStampaClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFormEmettiErrori::ListaErroriDblClick() {
    const QListWidgetItem* item = ListaErrori->currentItem();
    const int row = ListaErrori->currentRow();
    // Qt keeps the current row apart from the selection, so a current row that is not selected
    // does nothing. The range check protects the index into lineBytes_.
    if (item == nullptr || !item->isSelected() || row < 0 ||
        row >= static_cast<int>(lineBytes_.size())) {
        return;
    }
    // Paths are taken as written: on Linux letter case tells files apart.
    const std::string& line = lineBytes_[static_cast<std::size_t>(row)];
    // The first named path that exists is opened and ends the search; the window stays open then,
    // even with CloseAfterOpenLine set. That field counts just for lines passed to OnOpenLine.
    for (const std::string& path : PathsNamedInLine(line)) {
        if (PathExists(path)) {
            OpenWithDesktopForUser(path);
            return;
        }
    }
    if (OnOpenLine) {
        OnOpenLine(Q(line));
        if (CloseAfterOpenLine) {
            BitBtn1Click();
        }
    }
}

void TFormEmettiErrori::ToolBtnStampaClick() {
    DropTrailingEmptyLines();
    const QStringList lines = Lines();
    // PrintLines gets no orientation as an argument, so the choice is left in this shared setting
    // before the call.
    CurrentPageOrientation() = PrintOrientation;
    // Back to automatic whatever happens, so the next list decides for itself.
    struct Restore {
        ~Restore() { CurrentPageOrientation() = TOrientamentoPagina::opAutomatico; }
    } restore;
    PrintLines(windowTitle(), lines);
}

void TFormEmettiErrori::ToolButton1Click() {
    std::string body;
    // The bytes go into the message unconverted, and each line, the last one too, ends with a
    // newline.
    for (const std::string& line : lineBytes_) {
        body += line;
        body.push_back('\n');
    }
    SendAutomaticEmail({}, windowTitle().toStdString(), body, {}, false);
}

void TFormEmettiErrori::ToolBtnCopiaClick() {
    QString text;
    // Copies the whole list whatever is selected; MenuItem1Click is the one that copies a single
    // line.
    for (const QString& line : Lines()) {
        text += line + QLatin1Char('\n');
    }
    CopyToClipboard(text);
}

void TFormEmettiErrori::MenuItem1Click() {
    if (QListWidgetItem* item = ListaErrori->currentItem(); item != nullptr && item->isSelected()) {
        CopyToClipboard(item->text());
    }
}

QString ProposedSaveName(const QString& defaultSaveName, bool developerMode,
                         const QString& programName, QString* defaultSuffix) {
    // A name set by the caller wins and lends its extension: "report.csv" gives the suffix "csv",
    // a name without a dot an empty one. Otherwise the suffix is "txt" and the name depends on
    // developer mode. defaultSuffix is written on both paths, so it must not be null.
    if (!defaultSaveName.isEmpty()) {
        *defaultSuffix = QFileInfo(defaultSaveName).suffix();
        return defaultSaveName;
    }
    *defaultSuffix = QStringLiteral("txt");
    return developerMode ? QStringLiteral("KETIVO02.txt") : programName + QStringLiteral(".txt");
}

void TFormEmettiErrori::ToolButtonSalvaClick() {
    TSaveFileRequest request;
    request.Title = QStringLiteral("Salvataggio messaggi");
    request.Filter = QStringLiteral("Files di testo (*.txt);;Tutti i files (*.*)");
    request.FileName = ProposedSaveName(DefaultSaveName, DeveloperMode(), Q(ProgramName()),
                                        &request.DefaultSuffix);
    request.ConfirmOverwrite = true;
    const std::optional<QString> chosen = Dialogs().SaveFileName(this, request);
    // Without a chosen name nothing is written and no message appears.
    if (!chosen) {
        return;
    }
    std::string text;
    for (const std::string& line : lineBytes_) {
        text += line;
        text += '\n';
    }
    // The new file takes the old one's place only once it is whole: a full
    // disk leaves the previous file as it was.
    try {
        // encodeName turns the chosen name into the bytes the file system uses, so that accented
        // names reach the right file.
        SaveFileForUser(QFile::encodeName(*chosen).toStdString(), text);
    } catch (const std::system_error& e) {
        // The arg() with two arguments fills both places in one pass, so a file name that itself
        // contains %2 is not altered.
        ReportUnexpectedError(QStringLiteral("Impossibile scrivere il file \"%1\": %2")
                                  .arg(*chosen, QString::fromLocal8Bit(e.code().message())));
    }
}

int FindInList(const QString& phrase, const std::vector<std::string>& lines, int mode,
               int selected) {
    const std::string wanted = UpperAsciiCopy(U(phrase));
    if (wanted.empty()) {
        return -1;
    }
    // Mode 1 with row 4 selected starts at row 5, and with -1 at row 0. The search does not wrap
    // round: after the last match it returns -1 and the callers leave the selection where it is.
    const int start = mode == 0 ? 0 : selected + 1;
    for (int i = std::max(start, 0); i < static_cast<int>(lines.size()); ++i) {
        if (UpperAsciiCopy(lines[static_cast<std::size_t>(i)]).find(wanted) != std::string::npos) {
            return i;
        }
    }
    return -1;
}

void TFormEmettiErrori::ToolButtonTrovaClick() {
    const std::optional<QString> phrase =
        Dialogs().InputQuery(this, QStringLiteral("Ricerca nell'elenco"),
                             QStringLiteral("Digita la frase da cercare:"), FindPhrase);
    if (!phrase) {
        return;
    }
    // Kept for ToolButtonTrovaSuccClick and offered as the default text next time. Cancelling
    // keeps the earlier phrase, whereas confirming an empty text clears it.
    FindPhrase = *phrase;
    if (FindPhrase.isEmpty()) {
        return;
    }
    const int found = FindInList(FindPhrase, lineBytes_, 0, ListaErrori->currentRow());
    if (found >= 0) {
        ListaErrori->setCurrentRow(found);
    }
}

void TFormEmettiErrori::ToolButtonTrovaSuccClick() {
    const QListWidgetItem* current = ListaErrori->currentItem();
    // A current row that is not selected counts as no starting point, so -1 sends the search back
    // to the first line.
    const int selected =
        current != nullptr && current->isSelected() ? ListaErrori->currentRow() : -1;
    // While no phrase has been entered FindPhrase may be empty; FindInList then returns -1 and
    // nothing moves.
    const int found = FindInList(FindPhrase, lineBytes_, 1, selected);
    if (found >= 0) {
        ListaErrori->setCurrentRow(found);
    }
}

void TFormEmettiErrori::BitBtn1Click() {
    done(QDialog::Rejected);
}

}  // namespace quelvano

// The modal window that lists text lines (the documents a search could not
// read, the search report) and lets the user copy, save, print, mail and search them.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

#include "LinePrinting.h"

class QListWidget;
class QMenu;
class QPushButton;
class QTimer;
class QToolBar;
class QToolButton;

namespace quelvano {

enum class TApplAper { aaDefault, aaZivarEzud };

class TFormEmettiErrori : public QDialog {
    Q_OBJECT
public:
    explicit TFormEmettiErrori(QWidget* parent = nullptr);
    ~TFormEmettiErrori() override;

    // The lines as bytes: saved exactly so, whatever their encoding.
    void SetLines(std::vector<std::string> lines);
    QStringList Lines() const;

    // Fields the caller may set before showing the window.
    // How a double-clicked line that names a file opens it (both modes open it
    // with the desktop: no caller wants another viewer).
    TApplAper OpenMode = TApplAper::aaDefault;
    // Called with a double-clicked line that names no existing file.
    std::function<void(const QString& WrkSt)> OnOpenLine;
    bool CloseAfterOpenLine = false;
    QString DefaultSaveName;
    QString FindPhrase;
    TOrientamentoPagina PrintOrientation = TOrientamentoPagina::opAutomatico;
    bool KeepInFront = false;

    // Sizes the window to its lines and places it; run when it is shown.
    void FitListWindow();

    // Opens the document the selected line names (the line itself, or the path
    // it quotes); otherwise hands the line to OnOpenLine.
    void ListaErroriDblClick();
    void ToolBtnCopiaClick();
    // Prints the lines (trailing empty ones left out) with PrintOrientation.
    void ToolBtnStampaClick();
    // The caption and the lines as an e-mail message.
    void ToolButton1Click();
    void MenuItem1Click();
    void ToolButtonSalvaClick();
    void ToolButtonTrovaClick();
    void ToolButtonTrovaSuccClick();
    void BitBtn1Click();

    QListWidget* ListaErrori;
    QToolBar* ToolBar1;
    QPushButton* BitBtn1;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceControls();
    void DropTrailingEmptyLines();
    QToolButton* AddToolButton(const char* name, const QString& hint, const char* icon);

    QMenu* PopupMenu1;
    QTimer* Timer1;
    Qt::CursorShape savedCursor_;
    std::vector<std::string> lineBytes_;  // one per item of ListaErrori
};

// Index of the first line from the start on (mode 0: line 0; mode 1: the line
// after selected, or 0 when selected is -1) whose text contains the phrase,
// ASCII letters compared in upper case; -1 when none does or the phrase is empty.
int FindInList(const QString& phrase, const std::vector<std::string>& lines, int mode,
               int selected);

// The window geometry for the lines: width and height in pixels.
struct TListWindowSize {
    int Width = 0;
    int Height = 0;
};
TListWindowSize ListWindowSize(const std::vector<std::string>& lines, int fontPoints,
                               int fontPixelHeight, int margin, int screenWidth, int screenHeight);

// The file name the save dialog proposes for a list window.
QString ProposedSaveName(const QString& defaultSaveName, bool developerMode,
                         const QString& programName, QString* defaultSuffix);

}  // namespace quelvano

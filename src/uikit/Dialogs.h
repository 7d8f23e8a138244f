// Every modal thing the program shows goes through this seam: message boxes,
// the directory, save and input dialogs, modal windows, addresses opened in the
// browser, and the end of the program after a fatal message. In production the real dialogs show; a
// test installs its own implementation that records what was asked and answers.
#pragma once

#include <QString>

#include <optional>

class QDialog;
class QPrinter;
class QWidget;

namespace quelvano {

// Message-box flags and results, in the numbering the program passes around:
// they add up, so 308 is Yes/No with the warning icon and No as default.
enum TMessageBoxFlag : int {
    mbOk = 0,
    mbYesNo = 4,
    mbIconError = 16,
    mbIconWarning = 48,
    mbIconInformation = 64,
    mbDefaultButton2 = 256,
};
enum TMessageBoxResult : int { idOk = 1, idYes = 6, idNo = 7 };

struct TSaveFileRequest {
    QString Title;
    QString Filter;  // Qt form: "Files di testo (*.txt);;Tutti i files (*.*)"
    QString FileName;
    QString DefaultSuffix;  // without the dot
    bool ConfirmOverwrite = true;
};

class TDialogs {
public:
    virtual ~TDialogs() = default;
    virtual int MessageBox(QWidget* parent, const QString& text, const QString& caption,
                           int flags) = 0;
    virtual std::optional<QString> ChooseDirectory(QWidget* parent, const QString& title,
                                                   const QString& startDirectory) = 0;
    virtual std::optional<QString> SaveFileName(QWidget* parent,
                                                const TSaveFileRequest& request) = 0;
    virtual std::optional<QString> InputQuery(QWidget* parent, const QString& caption,
                                              const QString& prompt, const QString& value) = 0;
    // A numbered message of the program (the text is already built from the
    // number); by default a plain message box.
    virtual void StandardMessage(QWidget* parent, int number, const QString& text,
                                 const QString& caption, int flags) {
        (void)number;
        MessageBox(parent, text, caption, flags);
    }
    // Shows a window of the program modally; returns its result code.
    virtual int ShowModal(QDialog& dialog) = 0;
    // The print dialog: false when the user cancels, otherwise the printer is
    // set up as chosen.
    virtual bool ChoosePrinter(QWidget* parent, QPrinter& printer) = 0;
    // Opens a web or mail address with the desktop's default browser; does not
    // tell whether one started.
    virtual void OpenAddress(const QString& address) = 0;
    // Ends the program at once (after a message it cannot live with).
    virtual void EndProgram(int exitCode) = 0;
};

// The real dialogs.
class TQtDialogs : public TDialogs {
public:
    int MessageBox(QWidget* parent, const QString& text, const QString& caption,
                   int flags) override;
    std::optional<QString> ChooseDirectory(QWidget* parent, const QString& title,
                                           const QString& startDirectory) override;
    std::optional<QString> SaveFileName(QWidget* parent, const TSaveFileRequest& request) override;
    std::optional<QString> InputQuery(QWidget* parent, const QString& caption,
                                      const QString& prompt, const QString& value) override;
    int ShowModal(QDialog& dialog) override;
    bool ChoosePrinter(QWidget* parent, QPrinter& printer) override;
    void OpenAddress(const QString& address) override;
    void EndProgram(int exitCode) override;
};

// The seam of this process: TQtDialogs unless a test installed another.
TDialogs& Dialogs();
void SetDialogs(TDialogs* dialogs);

}  // namespace quelvano

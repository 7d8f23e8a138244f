/*
 * Shows the program's modal dialogs with Qt and translates their answers into the program's own
 * codes and optionals. Callers reach them through Dialogs(), which returns the installed
 * replacement if there is one and otherwise a single shared TQtDialogs. A cancelled directory,
 * save or input dialog comes back as nullopt, so callers can tell it from an answer.
 */
#include "Dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QUrl>

#include <cstdlib>

namespace quelvano {

namespace {
TDialogs* installed = nullptr;
}  // namespace

TDialogs& Dialogs() {
    if (installed != nullptr) {
        return *installed;
    }
    static TQtDialogs real;
    return real;
}

// Only the pointer is kept: the object must stay alive while installed, and null brings the real
// dialogs back.
void SetDialogs(TDialogs* dialogs) {
    installed = dialogs;
}

int TQtDialogs::MessageBox(QWidget* parent, const QString& text, const QString& caption,
                           int flags) {
    QMessageBox box(parent != nullptr ? parent : QApplication::activeWindow());
    box.setWindowTitle(caption);
    box.setText(text);
    // The flags are split by hex digit: 308 is 0x134, so 0x30 (48) picks the warning icon, 0x100
    // the second button as default and 0x04 the Yes/No pair.
    const int icon = flags & 0xF0;
    box.setIcon(icon == mbIconError         ? QMessageBox::Critical
                : icon == mbIconWarning     ? QMessageBox::Warning
                : icon == 32                ? QMessageBox::Question
                : icon == mbIconInformation ? QMessageBox::Information
                                            : QMessageBox::NoIcon);
    const bool second = (flags & 0xF00) == mbDefaultButton2;
    if ((flags & 0x0F) == mbYesNo) {
        QPushButton* yes = box.addButton(QStringLiteral("&Sì"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
        box.setDefaultButton(second ? no : yes);
        // Escape or closing the box counts as No, so a question left unanswered never yields
        // idYes.
        box.setEscapeButton(no);
        box.exec();
        return box.clickedButton() == yes ? idYes : idNo;
    }
    box.addButton(QMessageBox::Ok);
    box.exec();
    return idOk;
}

std::optional<QString> TQtDialogs::ChooseDirectory(QWidget* parent, const QString& title,
                                                   const QString& startDirectory) {
    const QString chosen = QFileDialog::getExistingDirectory(parent, title, startDirectory);
    // Qt reports a cancelled choice as an empty string.
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return chosen;
}

std::optional<QString> TQtDialogs::SaveFileName(QWidget* parent, const TSaveFileRequest& request) {
    QFileDialog dialog(parent, request.Title, QString(), request.Filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(request.DefaultSuffix);
    // Qt's option is the negative one, hence the inversion.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.ConfirmOverwrite);
    dialog.setSizeGripEnabled(true);
    dialog.selectFile(request.FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().first();
}

std::optional<QString> TQtDialogs::InputQuery(QWidget* parent, const QString& caption,
                                              const QString& prompt, const QString& value) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, value, &ok);
    // ok, not the text, tells a cancel apart: an empty text that was confirmed is returned as an
    // answer.
    if (!ok) {
        return std::nullopt;
    }
    return text;
}

int TQtDialogs::ShowModal(QDialog& dialog) {
    return dialog.exec();
}

bool TQtDialogs::ChoosePrinter(QWidget* parent, QPrinter& printer) {
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

void TQtDialogs::OpenAddress(const QString& address) {
    QDesktopServices::openUrl(QUrl(address));
}

void TQtDialogs::EndProgram(int exitCode) {
    // std::exit runs static destructors and atexit handlers, but does not unwind the stack, so
    // destructors of the callers' local objects do not run.
    std::exit(exitCode);
}

}  // namespace quelvano

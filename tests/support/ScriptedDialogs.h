// Stands in for every modal dialog while a test runs: records what the
// program asked and answers as the test scripted.
#pragma once

#include <QDialog>
#include <QPrinter>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "Dialogs.h"
#include "QtPrinting.h"

namespace quelvano::test {

// Thrown by EndProgram in place of ending the process, so that a test can catch it and check the
// exit code. It has no base class, so a handler for std::exception does not see it.
struct ProgramEnded {
    int ExitCode;
};

// Each kind of question has a list of what was asked and a queue of answers, used from the front.
// An empty queue cancels, except for message boxes, which have default answers.
class ScriptedDialogs : public TDialogs {
public:
    struct Box {
        int Number = -1;  // -1 for a plain message box
        QString Text;
        QString Caption;
        int Flags = 0;
    };

    ScriptedDialogs() { SetDialogs(this); }
    ~ScriptedDialogs() override { SetDialogs(nullptr); }

    std::vector<Box> Boxes;
    std::deque<int> Answers;  // for message boxes; idOk / idNo when empty
    // Runs after the box is recorded but before its answer is taken, so it may still add one to
    // Answers.
    std::function<void(const Box&)> OnBox;

    std::vector<QString> DirectoryStarts;
    // An entry of nullopt cancels that one dialog and leaves later entries for the next ones.
    std::deque<std::optional<QString>> Directories;
    std::vector<TSaveFileRequest> SaveRequests;
    std::deque<std::optional<QString>> SaveNames;
    std::vector<QString> InputPrompts;
    std::deque<std::optional<QString>> Inputs;
    std::function<void(QDialog&)> OnModal;
    int ModalCount = 0;
    // Each print dialog answered with a PDF file to print into, or cancelled.
    std::deque<std::optional<QString>> PrintFiles;
    int PrintDialogs = 0;

    int MessageBox(QWidget*, const QString& text, const QString& caption, int flags) override {
        return Record({-1, text, caption, flags});
    }
    // The answer is dropped, yet Record still takes one from Answers, so a script must count these
    // messages too.
    void StandardMessage(QWidget*, int number, const QString& text, const QString& caption,
                         int flags) override {
        Record({number, text, caption, flags});
    }
    std::optional<QString> ChooseDirectory(QWidget*, const QString&,
                                           const QString& start) override {
        DirectoryStarts.push_back(start);
        return Take(Directories);
    }
    std::optional<QString> SaveFileName(QWidget*, const TSaveFileRequest& request) override {
        SaveRequests.push_back(request);
        return Take(SaveNames);
    }
    std::optional<QString> InputQuery(QWidget*, const QString& caption, const QString& prompt,
                                      const QString&) override {
        InputPrompts.push_back(caption + QLatin1Char('|') + prompt);
        return Take(Inputs);
    }
    // The dialog is not executed: OnModal can inspect or operate it, but the caller gets Rejected
    // even if OnModal accepts it.
    int ShowModal(QDialog& dialog) override {
        ++ModalCount;
        if (OnModal) {
            OnModal(dialog);
        }
        return QDialog::Rejected;
    }
    bool ChoosePrinter(QWidget*, QPrinter& printer) override {
        // Counted before the answer is looked up, so cancelled dialogs count too.
        ++PrintDialogs;
        const std::optional<QString> file = Take(PrintFiles);
        if (!file) {
            return false;
        }
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(*file);
        return true;
    }
    std::vector<QString> OpenedAddresses;
    void OpenAddress(const QString& address) override { OpenedAddresses.push_back(address); }
    void EndProgram(int exitCode) override { throw ProgramEnded{exitCode}; }

private:
    int Record(const Box& box) {
        Boxes.push_back(box);
        if (OnBox) {
            OnBox(box);
        }
        if (!Answers.empty()) {
            const int answer = Answers.front();
            Answers.pop_front();
            return answer;
        }
        // The mask keeps the low four bits, so flags from 0x10 up do not hide a Yes/No box, which
        // is answered No by default.
        return (box.Flags & 0x0F) == mbYesNo ? idNo : idOk;
    }
    static std::optional<QString> Take(std::deque<std::optional<QString>>& queue) {
        if (queue.empty()) {
            return std::nullopt;
        }
        const bool answered = queue.front().has_value();
        // Copied before pop_front, which destroys the entry.
        const QString value = answered ? *queue.front() : QString();
        queue.pop_front();
        return answered ? std::optional<QString>(value) : std::nullopt;
    }
};

}  // namespace quelvano::test

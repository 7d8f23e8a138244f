/*
 * Opens files and folders through the desktop and turns each outcome into a bool plus, where due,
 * a message. Both public functions hand the opener's outcome to Report, and catch exceptions so
 * that these end as a reported error and false.
 */
#include "DesktopActions.h"

#include <exception>

#include "DesktopOpener.h"
#include "KetivoMessaggi.h"
#include "QtText.h"

namespace quelvano {

namespace {

constexpr const char* kNoOpener =
    "Errore nella codifica del comando, contattare il programmatore !!!";

// Returns true for a started opener and false for the other outcomes. missingSaysSo separates the
// callers: a missing document gives message 7, a missing folder just false.
bool Report(TOpenOutcome outcome, const std::string& path, bool missingSaysSo) {
    switch (outcome) {
        case TOpenOutcome::ooStarted:
            return true;
        case TOpenOutcome::ooMissingFile:
            if (missingSaysSo) {
                ShowStandardMessage(7, Q(path));
            }
            return false;
        case TOpenOutcome::ooNoOpener:
            ShowStandardMessage(0, QString::fromUtf8(kNoOpener));
            return false;
    }
    return false;
}

}  // namespace

bool OpenWithDesktopForUser(const std::string& path, const std::string& program,
                            const std::string& extraArguments) {
    try {
        return Report(OpenWithDesktop(path, program, extraArguments), path, true);
    } catch (const std::exception& e) {
        ReportUnexpectedError(Q(e.what()));
        return false;
    }
}

bool OpenFolderForUser(const std::string& path) {
    try {
        return Report(OpenFolderInFileManager(path), path, false);
    } catch (const std::exception& e) {
        ReportUnexpectedError(Q(e.what()));
        return false;
    }
}

}  // namespace quelvano

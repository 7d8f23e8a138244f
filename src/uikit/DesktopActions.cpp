#include "DesktopActions.h"

#include <exception>

#include "DesktopOpener.h"
#include "InstalledPlaces.h"
#include "KetivoMessaggi.h"
#include "NautilusScript.h"
#include "PdfViewer.h"
#include "QtText.h"

namespace quelvano {

namespace {

constexpr const char* kNoOpener =
    "Errore nella codifica del comando, contattare il programmatore !!!";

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

bool OpenPdfAtPageForUser(const std::string& path, std::uint64_t page, const std::string& find) {
    try {
        return Report(OpenPdfAtPage(path, page, find), path, true);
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

bool OpenHelpIndex() {
    return OpenWithDesktopForUser(HelpIndexPath());
}

bool ManageNautilusScript(bool remove) {
    const QString where = QStringLiteral("\n\"%1\"").arg(Q(NautilusScriptPath()));
    bool done = false;
    try {
        done = remove ? RemoveNautilusScript() : InstallNautilusScript();
    } catch (const std::exception& e) {
        // A script that could not be written: the error, and no success.
        ReportUnexpectedError(Q(e.what()));
        return false;
    }
    if (done) {
        ShowPlainMessage((remove ? QStringLiteral("Script cancellato con successo !!!")
                                 : QStringLiteral("Script creato con successo !!!")) +
                         where);
    } else {
        ShowStandardMessage(0,
                            (remove ? QStringLiteral("Errore durante la cancellazione dello "
                                                     "script")
                                    : QStringLiteral("Errore durante la creazione dello script")) +
                                where);
    }
    return done;
}

}  // namespace quelvano

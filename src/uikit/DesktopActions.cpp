/*
 * Opens documents, PDF pages and folders for the user and says in the program's messages what went
 * wrong. The three openings pass a lambda to OpenForUser, which supplies the failure callback,
 * maps the outcome through Report and catches exceptions. A failure can thus show up in two ways:
 * at once, as an outcome or exception, or later, when an opener that had started ends with an
 * error. OpenablePathForUser is a separate step for archive members, and the Nautilus script has
 * its own success and error messages.
 */
#include "DesktopActions.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <exception>
#include <functional>
#include <system_error>

#include "DesktopOpener.h"
#include "InstalledPlaces.h"
#include "ArchiveText.h"
#include "KetivoMessaggi.h"
#include "MemberCopies.h"
#include "NautilusScript.h"
#include "PdfViewer.h"
#include "QtText.h"

namespace quelvano {

namespace {

constexpr const char* kNoOpener =
    "Errore nella codifica del comando, contattare il programmatore !!!";

// True means only that the opener was started; it may still fail afterwards, which
// SayWhenTheOpenerFails covers.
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

// Message 0: what could not be opened, and the opener's words about it.
void SayCannotOpen(const std::string& path, const std::string& words) {
    // Both texts go into one arg call, so a path that itself contains "%2" is not taken for the
    // second placeholder.
    ShowStandardMessage(0, QStringLiteral("Impossibile aprire \"%1\"\n\n%2").arg(Q(path), Q(words)));
}

// An opener that ends in failure soon after its start is heard: its words
// reach the window's thread, which says them.
TOpenFailed SayWhenTheOpenerFails(const std::string& path) {
    // The path is captured by value, because the callback can run after the opening call has
    // returned.
    return [path](const TEarlyFailure& failure) {
        const std::string words =
            failure.LastWords.empty()
                ? "Il programma di apertura è terminato con errore (" + failure.Exit + ")."
                : failure.LastWords + "\n(" + failure.Exit + ")";
        // The message is queued to the application object, so it shows on that object's thread
        // whichever thread reports the failure. Without an application there is nobody to tell,
        // and the failure is dropped.
        if (QCoreApplication* application = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                application, [path, words] { SayCannotOpen(path, words); }, Qt::QueuedConnection);
        }
    };
}

// Runs an opening: what it says about itself, then the opener that could not
// even start (its name and the system's reason), then anything else.
bool OpenForUser(const std::string& path, bool missingSaysSo,
                 const std::function<TOpenOutcome(const TOpenFailed&)>& open) {
    try {
        return Report(open(SayWhenTheOpenerFails(path)), path, missingSaysSo);
    } catch (const std::system_error& e) {
        SayCannotOpen(path, e.what());
        return false;
    } catch (const std::exception& e) {
        ReportUnexpectedError(Q(e.what()));
        return false;
    }
}

}  // namespace

std::optional<std::string> OpenablePathForUser(const std::string& path) {
    std::string archive;
    std::string member;
    // A path that does not split into archive and member is returned unchanged, with no check that
    // it exists.
    if (!SplitMemberPath(path, archive, member)) {
        return path;
    }
    std::string copy;
    std::string why;
    if (!CopyMemberForOpening(path, copy, why)) {
        SayCannotOpen(path, why);
        return std::nullopt;
    }
    return copy;
}

bool OpenWithDesktopForUser(const std::string& path, const std::string& program,
                            const std::string& extraArguments) {
    // Capturing by reference is enough here, since OpenForUser calls the lambda before it returns.
    return OpenForUser(path, true, [&](const TOpenFailed& failed) {
        return OpenWithDesktop(path, program, extraArguments, failed);
    });
}

bool OpenPdfAtPageForUser(const std::string& path, std::uint64_t page, const std::string& find) {
    return OpenForUser(path, true, [&](const TOpenFailed& failed) {
        return OpenPdfAtPage(path, page, find, failed);
    });
}

bool OpenFolderForUser(const std::string& path) {
    // The false keeps a missing folder silent; the result still tells the caller.
    return OpenForUser(path, false, [&](const TOpenFailed& failed) {
        return OpenFolderInFileManager(path, failed);
    });
}

bool OpenHelpIndex() {
    return OpenWithDesktopForUser(HelpIndexPath());
}

// There are two kinds of failure: an exception is reported with its own text and returns early,
// while a plain false from the script functions gives the general error with the script's path.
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

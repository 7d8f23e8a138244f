/*
 * Runs the window program from its start-up values to its exit code, and keeps a user from having
 * two copies open unawares. RunQuelvano settles the environment first and then asks the guard; the
 * main window is made only when the guard answers false. The guard reaches the process list and
 * the other copy through its function members, while ActivateOtherInstance hands the window list
 * of wmctrl to WindowOfProcesses. The bridge is registered before the guard is asked and withdrawn
 * once the window is gone.
 */
#include "QuelvanoApplication.h"

#include <unistd.h>

#include <QApplication>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "AsciiText.h"
#include "Dialogs.h"
#include "Environment.h"
#include "FormUtilities.h"
#include "InstallationSettings.h"
#include "KetivoMessaggi.h"
#include "KetivoThread.h"
#include "MemberCopies.h"
#include "MyMailObject.h"
#include "PathNames.h"
#include "TextCache.h"
#include "Pictures.h"
#include "ProgramRunner.h"
#include "QtBridge.h"
#include "QtTranslations.h"
#include "QtText.h"
#include "Quelvano_Unit.h"
#include "StartupValues.h"
#include "TerminationSignals.h"

namespace quelvano {

namespace {
constexpr const char* kWmctrl = "/usr/bin/wmctrl";
}  // namespace

// The header declares the free function after the struct, so this member gets its default here and
// not beside its declaration as the others do.
TInstanceGuard::TInstanceGuard() : ActivateOtherInstance(quelvano::ActivateOtherInstance) {}

bool TInstanceGuard::AnotherInstanceRunning(bool ask, const std::string& executablePath) const {
    if (IsTestRun()) {
        return false;
    }
    const std::string name(FileNameOf(executablePath));
    // This user's copies, this one among them: the copies of other users
    // are theirs.
    int copies = 0;
    bool result = false;
    for (const TInfoProcessoClass& process : ListProcesses(executablePath)) {
        // The list holds this process too: one copy counts 1 and gives false, a second one gives 2
        // and true. The increment stands last so that it runs only for a process of the same name
        // and user.
        if (process.ExecutableName == name && OwnedByThisUser(process.Pid) && ++copies == 2) {
            result = true;
            break;
        }
    }
    if (result && ask) {
        const int answer = MessageBoxKeptInFront(
            QStringLiteral("L'applicativo \"%1\" è già in esecuzione !!!\n\n"
                           "Vuoi terminare l'altra istanza in esecuzione?")
                .arg(Q(name)),
            QStringLiteral("Interrompere istanza"), mbYesNo | mbIconWarning | mbDefaultButton2);
        // Yes turns the result to false, so this copy goes on; No leaves it true, and this copy
        // ends after showing the other. A different answer also leaves it true, with the other
        // copy untouched.
        if (answer == idYes) {
            EndOtherInstances(executablePath);
            result = false;
        } else if (answer == idNo) {
            ActivateOtherInstance(executablePath);
        }
    }
    return result;
}

// With 4242 among the pids, the line "0x03a00007 0 4242 host title" gives "0x03a00007". A line
// whose third field is not a number is passed over, and the title is not read at all, so spaces in
// it do not matter.
std::string WindowOfProcesses(const std::vector<std::string>& windowLines,
                              const std::vector<std::int32_t>& pids) {
    for (const std::string& line : windowLines) {
        std::istringstream fields(line);
        std::string window, desktop;
        long long pid = 0;
        if ((fields >> window >> desktop >> pid) && window.rfind("0x", 0) == 0 &&
            std::find(pids.begin(), pids.end(), pid) != pids.end()) {
            return window;
        }
    }
    return {};
}

void ActivateOtherInstance(const std::string& executablePath) {
    if (!PathExists(kWmctrl)) {
        ShowStandardMessage(7, QLatin1String(kWmctrl));
        Dialogs().EndProgram(0);
        return;
    }
    const std::string name(FileNameOf(executablePath));
    std::vector<std::int32_t> others;
    for (const TInfoProcessoClass& process : ListProcesses(executablePath)) {
        // This process has the same name and user, so only the test on its own pid keeps it out of
        // the list of others.
        if (process.ExecutableName == name && process.Pid != ::getpid() &&
            ProcessOfThisUser(process.Pid)) {
            others.push_back(process.Pid);
        }
    }
    std::vector<std::string> windows;
    try {
        RunAndCapture(kWmctrl, "-l -p", "", windows);
    } catch (const std::exception&) {
        return;  // no window manager to ask: the other copy stays where it is
    }
    if (const std::string window = WindowOfProcesses(windows, others); !window.empty()) {
        RunAndWait(kWmctrl, "-i -a " + window, "");
    }
}

int RunQuelvano(int argc, char** argv) {
    SettleTimeZone();  // before the toolkit starts any thread
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("quelvano"));
    application.setDesktopFileName(QStringLiteral("quelvano"));
    application.setWindowIcon(ProgramIcon());
    InstallQtTranslations();  // without the catalogue, Qt's own texts stay English

    LoadInstallationSettings(InstallationSettingsPath());
    DecideStartupValues();
    const std::string& temp = TempDirectory();
    if (temp.empty() || UpperAsciiCopy(temp) == "C:\\WINDOWS\\") {
        ShowStandardMessage(0, QStringLiteral("Impossibile valorizzare le variabili di ambiente "
                                              "TEMP e TMP.\nValorizzae almeno una delle 2 e poi "
                                              "rilanciare il programma"));
        return 0;
    }
    RemoveOldMessageFiles();
    RemoveLeftMemberCopies();
    // A usage marker is only kept for copies started from a network share,
    // which a Linux path never is.

    // A cache that cannot be had is said once, here and in the window's status.
    const std::string cacheProblem = EnableTextCacheFromSettings();
    if (!cacheProblem.empty()) {
        std::fprintf(stderr, "quelvano: %s\n", cacheProblem.c_str());
    }
    SetConcurrencyLimitsForThisProcess();

    TQtBridge bridge;
    SetCurrentBridge(&bridge);
    int exitCode = 0;
    const TInstanceGuard guard;
    if (!guard.AnotherInstanceRunning(true, ExecutablePath())) {
        QStringList arguments = QApplication::arguments();
        // The first argument is the program's own name; FormCreate expects only what the user
        // passed.
        arguments.removeFirst();
        // The window is destroyed at the end of this block, while the bridge is still registered.
        // The signals object is declared after it and so goes first, which keeps the captured
        // reference valid for as long as that object lives.
        TForm1 window;
        const TTerminationSignals signals([&window] { window.CloseOnRequest(); });
        window.FormCreate(arguments);
        // This must follow FormCreate, which empties the status text after restoring the saved
        // fields.
        if (!cacheProblem.empty()) {
            window.SetStatusText(Q(cacheProblem));
        }
        ShowWithinWorkArea(window);
        exitCode = application.exec();
        RemoveOwnMemberCopies();
    }
    SetCurrentBridge(nullptr);
    return exitCode;
}

}  // namespace quelvano

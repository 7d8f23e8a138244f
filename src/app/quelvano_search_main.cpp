// quelvano-search: the search engine for terminals and scripts.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "AnalysisFilters.h"
#include "DocumentKinds.h"
#include "Environment.h"
#include "FileMask.h"
#include "InstallationSettings.h"
#include "KetivoRicerche.h"
#include "KetivoThread.h"
#include "MainThreadBridge.h"
#include "PdfExtractor.h"
#include "PdfText.h"
#include "TextCache.h"
#include "ProgramRunner.h"
#include "ResultLines.h"
#include "ScanReading.h"
#include "SearchCommandLine.h"
#include "SearchOutput.h"
#include "SearchRunCore.h"
#include "SearchRunHelpers.h"
#include "StartupValues.h"

using namespace quelvano;

namespace {

// Sent by main to its own signal thread when the run is over.
constexpr int kEndSignalThread = SIGUSR2;

// One refreshing line on a terminal's standard error.
class Progress {
public:
    explicit Progress(bool enabled) : enabled_(enabled) {}
    void Show(const std::string& text) {
        if (!enabled_) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < std::chrono::milliseconds(100)) {
            return;
        }
        last_ = now;
        std::fprintf(stderr, "\r\033[K%s", text.c_str());
        shown_ = true;
    }
    void Clear() {
        if (shown_) {
            std::fprintf(stderr, "\r\033[K");
            shown_ = false;
        }
    }

private:
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace

int main(int argc, char** argv) {
    // Interrupts are taken by a thread of their own (below), never by workers;
    // a reader that goes away shows as a write error, not as a sudden death.
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, kEndSignalThread}) {
        sigaddset(&signals, signal);
    }
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    SettleTimeZone();
    LoadInstallationSettings(InstallationSettingsPath());
    DecideStartupValues();
    SetConcurrencyLimitsForThisProcess();
    TQueueBridge bridge;
    SetCurrentBridge(&bridge);

    const std::vector<std::string> defaultExtensions =
        DefaultExtensions(KindReadableNow);

    const std::vector<std::string> arguments(argv + 1, argv + argc);
    TSearchCommand command;
    std::string error;
    const std::string name = "quelvano-search";
    // What goes to standard output alone (help, version) must get there; a
    // reader that had enough and went away (| head -1) is no error.
    const auto writeOut = [&name](const std::string& text, int status) {
        errno = 0;
        if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
            if (errno == EPIPE) {
                return status;
            }
            std::fprintf(stderr, "%s: errore di scrittura: %s\n", name.c_str(),
                         std::strerror(errno));
            return 2;
        }
        return status;
    };
    if (arguments.empty()) {
        return writeOut(SearchCommandHelp(name), 2);
    }
    if (!ParseSearchCommand(arguments, defaultExtensions, DefaultConcurrentSearches(),
                            MaxConcurrentSearches(), command, error)) {
        std::fprintf(stderr, "%s: %s (vedi %s --help)\n", name.c_str(), error.c_str(),
                     name.c_str());
        return 2;
    }
    if (command.ShowHelp) {
        return writeOut(SearchCommandHelp(name), 0);
    }
    if (command.ShowVersion) {
        return writeOut(name + " " + QUELVANO_VERSION + "\n", 0);
    }
    if (command.ClearCache) {
        if (const std::string problem = ClearTextCache(); !problem.empty()) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), problem.c_str());
            return 2;
        }
        if (command.Params.SearchText.empty()) {
            return 0;
        }
    }
    if (!command.NoCache) {
        // Said once; the search goes on without the cache.
        if (const std::string problem = EnableTextCacheFromSettings(); !problem.empty()) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), problem.c_str());
        }
    }
    const TSearchParams& params = command.Params;
    TSearchRunCore run;
    run.SetSearch(params);
    if (const std::string problem = NamePatternProblem(params.ValidExtensions, params.NamePattern);
        !problem.empty()) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), problem.c_str());
        return 2;
    }
    // A start directory that cannot be searched is said, and the others are
    // searched; with none left there is nothing to do.
    bool trouble = false;
    {
        const auto problems = StartDirectoryProblems(params.StartDirectories);
        for (const TStartDirectoryProblem& p : problems) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(),
                         FolderProblemLine(p.Path, p.Reason).c_str());
        }
        const bool anyUsable =
            std::any_of(run.Directories.begin(), run.Directories.end(), [&](std::string dir) {
                if (dir.size() > 1 && dir.back() == '/') {
                    dir.pop_back();
                }
                return std::none_of(problems.begin(), problems.end(),
                                    [&](const TStartDirectoryProblem& p) { return p.Path == dir; });
            });
        if (!anyUsable) {
            return 2;
        }
        trouble = !problems.empty();
    }
    const auto CsvError = [&](int error) {
        std::fprintf(stderr, "%s: impossibile scrivere \"%s\": %s\n", name.c_str(),
                     command.CsvFile.c_str(), std::strerror(error));
    };
    const bool outputIsTerminal = ::isatty(STDOUT_FILENO) != 0;
    // A terminal or a pipe gets each batch of found documents as soon as it
    // is known (a reader of the pipe may be waiting for the first); a file
    // gets full buffers.
    struct stat outputStatus {};
    const bool outputIsPipe =
        ::fstat(STDOUT_FILENO, &outputStatus) == 0 &&
        (S_ISFIFO(outputStatus.st_mode) || S_ISSOCK(outputStatus.st_mode));
    const char* terminal = std::getenv("TERM");
    const bool color =
        command.Color == TColorWhen::Always ||
        (command.Color == TColorWhen::Auto && outputIsTerminal &&
         (terminal == nullptr || std::strcmp(terminal, "dumb") != 0));
    TSearchOutput output(command.CsvFile, command.NullTerminated, outputIsTerminal,
                         command.Json        ? TOutputForm::Json
                         : command.ShowPlace ? TOutputForm::Places
                                             : TOutputForm::Paths,
                         color);
    if (const int error = output.PrepareCsv(); error != 0) {
        CsvError(error);
        return 2;
    }

    const auto& extensions = params.ValidExtensions;
    const bool wantsConverter =
        std::any_of(extensions.begin(), extensions.end(), [](const std::string& extension) {
            const TDocumentKind* kind = DocumentKindOf(extension);
            return kind != nullptr && kind->ReadableNow == PdfTextMakerPresent;
        });
    if (wantsConverter && FindPdfTextMaker().empty()) {
        std::fprintf(stderr,
                     "%s: né quelvano-pdftext né pdftotext trovati: i file PDF non potranno "
                     "essere letti\n",
                     name.c_str());
    }

    if (params.ReadScans) {
        if (const std::string& missing = ScanReadingNow().Missing; !missing.empty()) {
            std::fprintf(stderr, "%s: --ocr: %s\n", name.c_str(), missing.c_str());
        }
    }

    ApplyRepositoryOptions(run, RepositoryMode(),
                           [state = AnalysisFilterStateOf(params)] { return state; });

    Progress progress(!command.Quiet && ::isatty(STDERR_FILENO) != 0);
    run.ReadJobOptions = [&params, wantsPlace = command.ShowPlace || command.Json] {
        TSearchJob job = JobOptionsOf(params);
        job.WantsPlace = wantsPlace;
        return job;
    };
    std::size_t found = 0, listed = 0;
    // Output that cannot be written stops the search: a reader that went away
    // (a closed pipe) quietly, any other failure with a message.
    int outputError = 0;
    if (outputIsTerminal || outputIsPipe) {
        run.OnBatchApplied = [&] {
            if (!output.Flush() && outputError == 0) {
                outputError = errno;
                run.Interrupt();
            }
        };
    }
    run.OnResult = [&](const TResultRow& row) {
        ++found;
        progress.Clear();
        if (!output.Add(row) && outputError == 0) {
            outputError = errno;
            run.Interrupt();
        }
    };
    // Any document that could not be searched makes the run's status 2,
    // whether its line is shown or not.
    std::size_t unreadable = 0;
    run.OnError = [&](const TErrorLine& error) {
        trouble = true;
        ++unreadable;
        if (command.NoMessages) {
            return;
        }
        progress.Clear();
        if (!command.Json) {
            std::fprintf(stderr, "%s\n", error.Line.c_str());
        } else if (!output.AddLine(ErrorJson(error)) && outputError == 0) {
            outputError = errno;
            run.Interrupt();
        }
    };
    run.OnFileListed = [&](const std::string&) {
        progress.Show("Files nell'elenco: " + FormatThousands(static_cast<std::int64_t>(++listed)));
    };
    run.OnDispatch = [&](std::size_t, const std::string&) {
        TThreadPool* pool = CurrentPool();
        const auto running = static_cast<std::size_t>(pool != nullptr ? pool->RunningCount() : 0);
        const std::size_t taken = pool != nullptr ? pool->Taken() : 0;
        const std::size_t done = taken - std::min(running, taken);
        progress.Show("Files esaminati: " + FormatThousands(static_cast<std::int64_t>(done)) +
                      " su " + run.Total());
    };
    run.OnStatus = [&](const std::string& text) {
        if (text.rfind(kWaitingStatus, 0) == 0) {
            progress.Show(text);
        }
    };

    // Ctrl+C (or SIGTERM, SIGHUP, SIGQUIT) interrupts the search as the
    // window's button does; a second one ends the program at once, taking the
    // converters along, once what was found is written
    // out. The thread ends before main does.
    std::thread signalThread([&, signals] {
        int interrupts = 0;
        while (true) {
            int signal = 0;
            sigwait(&signals, &signal);
            if (signal == kEndSignalThread) {
                return;
            }
            if (++interrupts == 1) {
                run.Interrupt();
            } else {
                EndOnSecondInterrupt([&] {
                    bool csvFailed = false;
                    if (const int error = output.Finish(csvFailed); error != 0 && csvFailed) {
                        CsvError(error);
                    }
                });
            }
        }
    });
    struct EndSignalThread {
        std::thread& thread;
        ~EndSignalThread() {
            pthread_kill(thread.native_handle(), kEndSignalThread);
            thread.join();
        }
    } endSignalThread{signalThread};

    const auto start = std::chrono::steady_clock::now();
    try {
        run.Run();
    } catch (const std::exception& e) {
        progress.Clear();
        std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
        return 2;
    }
    progress.Clear();
    // The extractors that wait for documents end with the search, not when
    // each notices that the program is gone.
    EndWaitingPdfExtractors();
    // A cache that could not be written (a full disk) only costs time: said
    // once, without changing the status.
    if (TTextCache* cache = CurrentTextCache(); cache != nullptr) {
        cache->Flush();  // (what failed to be written is said now)
        if (const std::string failure = cache->TakeStoreFailure();
            !failure.empty() && !command.NoMessages) {
            std::fprintf(stderr, "%s: testo estratto non salvato nella cache: %s\n", name.c_str(),
                         failure.c_str());
        }
        cache->LeaveOpenForExit();  // the search is over
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    if (command.Json && outputError == 0) {
        output.AddLine(SummaryJson(
            static_cast<std::int64_t>(run.FileCount()), static_cast<std::int64_t>(found),
            static_cast<std::int64_t>(unreadable), elapsed, run.Interrupted()));
    }
    // What was found before an interrupt is written too.
    bool csvFailed = false;
    if (const int error = output.Finish(csvFailed); error != 0) {
        if (csvFailed) {
            CsvError(error);
            return 2;
        }
        if (outputError == 0) {
            outputError = error;
        }
    }
    if (outputError != 0 && outputError != EPIPE) {
        std::fprintf(stderr, "%s: errore di scrittura dei risultati: %s\n", name.c_str(),
                     std::strerror(outputError));
        return 2;
    }
    // The window's summary line: always after an interrupt, on a terminal
    // after any run (unless -q).
    const bool interrupted = run.Interrupted() && outputError == 0;
    const std::string summary =
        RunSummaryText(interrupted, static_cast<std::int64_t>(found), run.Total(), elapsed);
    if (interrupted) {
        std::fprintf(stderr, "%s\n", summary.c_str());
        return kInterruptedExitStatus;
    }
    if (!command.Quiet && ::isatty(STDERR_FILENO) != 0) {
        std::fprintf(stderr, "%s\n", summary.c_str());
    }
    // As grep: trouble (an unusable start directory, an unreadable document)
    // says 2 even when documents were found.
    return trouble ? 2 : found > 0 ? 0 : 1;
}

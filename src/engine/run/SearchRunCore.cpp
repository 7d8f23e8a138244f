#include "SearchRunCore.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>

#include "MainThreadBridge.h"
#include "SearchRunHelpers.h"
#include "StartupValues.h"
#include "TextCache.h"

namespace quelvano {

namespace {
constexpr const char* kListing = "Creazione dell'elenco dei files su cui fare la ricerca";
}  // namespace

std::string WaitingStatusText(int running) {
    return std::string(kWaitingStatus) + " (" + std::to_string(running) +
           (running == 1 ? " lavoro" : " lavori") + " ancora in esecuzione)";
}

void TSearchRunCore::SetSearch(const TSearchParams& params) {
    Directories = StartDirectoryList(params.StartDirectories);
    FileMasks = BuildFileMasks(params.ValidExtensions, params.NamePattern);
    IncludeSubdirectories = params.IncludeSubdirectories;
    ConcurrentSearches = params.ConcurrentSearches;
}

void TSearchRunCore::Interrupt() {
    std::lock_guard<std::mutex> lock(stopMutex_);
    interrupted_ = true;
    if (pool_ != nullptr) {
        pool_->StopRequested = true;
    }
    if (enumerator_ != nullptr) {
        enumerator_->StopRequested = true;
    }
}

std::size_t TSearchRunCore::Started() {
    std::lock_guard<std::mutex> lock(stopMutex_);
    return pool_ != nullptr ? pool_->Taken() : 0;
}

void TSearchRunCore::Run() {
    // An interrupt that came before the run (a signal while the program was
    // still starting) is not forgotten: one run per object.
    MainThreadBridge& bridge = CurrentBridge();
    Status(kListing);
    bridge.ProcessPendingEvents();

    // Created in this order, destroyed in the reverse one on every way out.
    auto list = std::make_unique<TRunFileList>();
    auto pool = std::make_unique<TThreadPool>(ConcurrentSearches);
    pool->OnResult = OnResult;
    pool->OnError = OnError;
    pool->HandOffPeriod = HandOffPeriod;
    pool->OnBatchApplied = OnBatchApplied;
    SetCurrentPool(pool.get());
    auto enumerator = std::make_unique<TNewCercaFile>();
    {
        std::lock_guard<std::mutex> lock(stopMutex_);
        enumerator_ = enumerator.get();
        pool_ = pool.get();
        // An interrupt that came while the window handled events above.
        if (interrupted_) {
            enumerator->StopRequested = true;
            pool->StopRequested = true;
        }
    }
    struct CleanUp {
        TSearchRunCore& core;
        std::unique_ptr<TNewCercaFile>& enumerator;
        std::unique_ptr<TThreadPool>& pool;
        ~CleanUp() {
            // Workers may still hold slots after an error: wait for them first.
            pool->StopRequested = true;
            while (true) {
                try {
                    pool->WaitForAll();
                    break;
                } catch (...) {
                    // A hand-off failed on this thread; the workers still end.
                }
            }
            {
                std::lock_guard<std::mutex> lock(core.stopMutex_);
                core.enumerator_ = nullptr;
                core.pool_ = nullptr;
            }
            enumerator.reset();
            SetCurrentPool(nullptr);
            pool.reset();
        }
    } cleanUp{*this, enumerator, pool};

    enumerator->FileList = list.get();
    enumerator->SearchPath = Directories;
    enumerator->Masks = FileMasks;
    enumerator->IncludeSubdirectories = IncludeSubdirectories;
    // The workers read each document's size and time from the file they open.
    enumerator->StatFiles = false;
    for (const std::string& name : ExtraExclusions) {
        enumerator->Exclusions.push_back(name);
    }
    enumerator->OnProcessEvents = [&bridge] { bridge.ProcessPendingEvents(); };
    // Said like a start directory that cannot be searched: the run's answer
    // is not the whole answer.
    enumerator->OnUnreadableDirectory = [this](const std::string& path, int error) {
        const std::string reason = UnreadableDirectoryReason(error);
        Error(FolderProblemLine(path, reason), path, reason);
    };
    enumerator->OnProgress = [this](const TProgressNotification& n) {
        if (n.Kind == TProgressKind::pkDirectoryEntered) {
            Status(std::string(kListing) + " " + n.Path);
        } else if (OnFileListed) {
            OnFileListed(n.Path);
        }
    };
    enumerator->Execute();
    if (ThinList) {
        ThinList(*list);
    }
    fileCount_ = list->Count();
    total_ = FormatThousands(static_cast<std::int64_t>(fileCount_));

    // The documents are taken by the workers themselves, in the list's
    // order; the main thread shows where they are at a pace a person can
    // read, and applies what they hand over.
    struct TDispatch {
        const TRunFileList* List = nullptr;
        std::size_t Count = 0;
        TSearchJob Options;  // of every work order, read once for the run
        std::atomic<std::size_t> Next{0};  // the next position to take
    };
    auto dispatch = std::make_shared<TDispatch>();
    dispatch->List = list.get();
    dispatch->Count = fileCount_;
    dispatch->Options = ReadJobOptions ? ReadJobOptions() : TSearchJob{};
    dispatch->Options.FileMasks = FileMasks;
    const std::function<bool(const std::string&)> passes = PassesFilter;
    std::size_t shown = 0;  // positions whose dispatch was told
    pool->OnTick = [this, dispatch, &shown] {
        const std::size_t taken = std::min(dispatch->Next.load(), dispatch->Count);
        if (taken == 0 || taken == shown) {
            return;
        }
        // The first document and then the latest one.
        const std::size_t i = shown == 0 ? 0 : taken - 1;
        shown = shown == 0 ? 1 : taken;
        const TRunFileList::Entry& entry = (*dispatch->List)[i];
        const std::string status =
            FormatThousands(static_cast<std::int64_t>(i + 1)) + "/" + total_ + "  -  " + entry.Path;
        Status(status);
        std::int64_t size = entry.Info.Size;
        if (struct stat st; size < 0 && ::stat(entry.Path.c_str(), &st) == 0) {
            size = static_cast<std::int64_t>(st.st_size);
        }
        Status(status + "    (" + FormatThousands(std::max<std::int64_t>(size, 0)) + " bytes)");
        if (OnDispatch) {
            OnDispatch(i, entry.Path);
        }
    };
    if (!interrupted_ && fileCount_ > 0) {
        // The time zone is read once, here: the workers write the dates of
        // what they find (and libzip reads the times of archives) at once,
        // and only the first reading changes what the C library keeps.
        ::tzset();
        pool->Start([this, dispatch, passes](TSearchJob& job) {
            while (true) {
                const std::size_t i = dispatch->Next.fetch_add(1);
                if (i >= dispatch->Count || interrupted_) {
                    return false;
                }
                const TRunFileList::Entry& entry = (*dispatch->List)[i];
                if (passes && !passes(entry.Path)) {
                    continue;
                }
                // Its size and time are taken from the file as it is read.
                job = dispatch->Options;
                job.FileName = entry.Path;
                return true;
            }
        });
    }

    // Once every document is taken, the run waits for the last ones.
    pool->OnWaiting = [this, said = false](int running) mutable {
        if (!said) {
            said = true;
            Status(kWaitingStatus);
        }
        Status(WaitingStatusText(running));
    };
    pool->WaitForAll();
    // The run's reading of the text cache ends with it: nothing of this
    // process holds back the folding of its log of writes.
    if (TTextCache* cache = CurrentTextCache()) {
        cache->EndReading();
    }
}

}  // namespace quelvano

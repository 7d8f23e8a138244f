#include "SearchRunCore.h"

#include <memory>

#include "MainThreadBridge.h"
#include "SearchRunHelpers.h"
#include "StartupValues.h"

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

    std::size_t index = 0;
    for (const TRunFileList::Entry& entry : *list) {
        const std::size_t i = index++;
        if (interrupted_) {
            continue;
        }
        std::string status =
            FormatThousands(static_cast<std::int64_t>(i + 1)) + "/" + total_ + "  -  " + entry.Path;
        Status(status);
        if (PassesFilter && !PassesFilter(entry.Path)) {
            continue;
        }
        const std::string size = FormatThousands(entry.Info.Size);
        const std::string modified = FormatDateTimeText(entry.Info.ModificationTime);
        Status(status + "    (" + size + " bytes)");
        try {
            DispatchFile(*pool, i, entry.Path, entry.Info, modified, size);
        } catch (...) {
            Error("Errore nell'elaborazione del file " + entry.Path);
        }
    }

    Status(kWaitingStatus);
    pool->OnWaiting = [this](int running) {
        Status(WaitingStatusText(running));
    };
    pool->WaitForAll();
}

void TSearchRunCore::DispatchFile(TThreadPool& pool, std::size_t index, const std::string& path,
                                  const TMyDirInfoClass& info, const std::string& modified,
                                  const std::string& size) {
    const int slot = pool.ReserveSlot();
    if (slot < 0 || pool.StopRequested) {
        return;
    }
    if (OnDispatch) {
        OnDispatch(index, path);
    }
    TMyThread* worker = nullptr;
    try {
        worker = new TMyThread(pool, slot);
        TSearchJob job = ReadJobOptions ? ReadJobOptions() : TSearchJob{};
        job.FileName = path;
        job.LastModified = modified;
        job.SizeText = size;
        job.Size = info.Size;
        job.ModificationTime = info.ModificationTime;
        worker->Job = std::move(job);
        pool.AttachWorker(slot, worker);
        worker->Start();
    } catch (const std::exception& e) {
        // A worker that never started is destroyed here, which frees its slot.
        delete worker;
        pool.StopRequested = true;
        if (DeveloperMode()) {
            const std::string stars = "*************************************************";
            Error(stars);
            Error("Creazione del thread non riuscita: ");
            Error("Nome File:       " + path);
            Error(std::string("Testo messaggio: ") + e.what());
            Error("Errore n°:       0");
            Error(stars);
        } else {
            Error("Errore nella creazione del thread per il file: " + path);
        }
        return;
    }
    CurrentBridge().ProcessPendingEvents();
}

}  // namespace quelvano

// The part of a search run that the window and the command line share: from
// the creation of the worker pool to its destruction.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "KetivoCercaFile.h"
#include "KetivoThread.h"
#include "SearchRecords.h"

namespace quelvano {

// The status text while the run waits for its last workers; a running count
// in brackets may follow it.
inline constexpr const char* kWaitingStatus = "In attesa che i lavori in sospeso terminino";
// The status text with that count: "... (1 lavoro ancora in esecuzione)",
// "... (3 lavori ancora in esecuzione)".
std::string WaitingStatusText(int running);

class TSearchRunCore {
public:
    // Derived fields of the search (StartDirectoryList, BuildFileMasks).
    std::vector<std::string> Directories;
    std::string FileMasks;
    bool IncludeSubdirectories = true;
    int ConcurrentSearches = 1;
    std::vector<std::string> ExtraExclusions;  // added to the enumerator's

    // The four fields above from the search as typed.
    void SetSearch(const TSearchParams& params);

    // The options and text of every work order, read once when the files
    // are dispatched.
    std::function<TSearchJob()> ReadJobOptions;
    // How long found rows and error lines may wait to be applied (the
    // window's redraws); zero: as soon as the main thread sees them.
    std::chrono::milliseconds HandOffPeriod{0};
    // Status texts of the run, in Italian.
    std::function<void(const std::string&)> OnStatus;
    // Applied on the main thread, in batches; the workers do not wait.
    std::function<void(const TResultRow&)> OnResult;
    std::function<void(const TErrorLine&)> OnError;
    // Optional: after each batch of those.
    std::function<void()> OnBatchApplied;
    // Optional: thins the list after the enumeration; filters files at
    // dispatch (on the workers' threads).
    std::function<void(TRunFileList&)> ThinList;
    std::function<bool(const std::string& path)> PassesFilter;
    // Optional: called on the main thread with the document the workers
    // last took (position, path), at a pace a person can read; and when the
    // enumerator adds a file.
    std::function<void(std::size_t index, const std::string& path)> OnDispatch;
    std::function<void(const std::string& path)> OnFileListed;

    // Enumerates, dispatches every file to a worker and waits for the last
    // one. Whatever happens, the enumerator, the pool and the list are gone
    // when it returns; an error of the enumeration (a malformed mask) is
    // thrown after that clean-up.
    void Run();
    // The interrupt: stops the pool and the enumeration in progress. Safe from
    // any thread (a signal's), at any moment of the run, before it or after it;
    // an interrupt before Run makes the run end at once.
    void Interrupt();

    bool Interrupted() const { return interrupted_; }
    // Documents taken by the workers so far (during the run).
    std::size_t Started();
    std::size_t FileCount() const { return fileCount_; }
    const std::string& Total() const { return total_; }

private:
    void Status(const std::string& text) const {
        if (OnStatus) {
            OnStatus(text);
        }
    }
    void Error(const std::string& line, const std::string& path = {},
               const std::string& reason = {}) const {
        if (OnError) {
            OnError({line, path, reason});
        }
    }
    std::atomic<bool> interrupted_{false};
    // The run's enumerator and pool while they exist; the lock keeps an
    // interrupt from another thread off an object being destroyed.
    std::mutex stopMutex_;
    TNewCercaFile* enumerator_ = nullptr;
    TThreadPool* pool_ = nullptr;
    std::size_t fileCount_ = 0;
    std::string total_ = "0";
};

}  // namespace quelvano

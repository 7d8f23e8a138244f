// The update check of the About window: the date of the archive on the web
// site against the day of the program's file, run on a thread of its own so
// that the window keeps answering while the site is slow, and ended when the
// window closes.
#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace quelvano {

struct THttpDateTime;

// The address of the update archive: the update folder, the program's name, ".tgz".
std::string UpdateArchiveAddress();
// The calendar day (days since 1970-01-01, local time) of the file's last
// change; -1 when it cannot be read.
std::int64_t LocalFileDay(const std::string& path);
// An update is there when the archive carries a later calendar day.
bool UpdateAvailable(const THttpDateTime& remote, std::int64_t localDay);

struct TUpdateCheckResult {
    enum TAnswer {
        Update,       // the archive is of a later day
        NoUpdate,     // of the same day or an earlier one
        DateUnknown,  // the archive is there, its Last-Modified is not
        NoData,       // no archive, no answer, or the check was ended
        Failed        // the site's date could not be read: ErrorText says why
    };
    TAnswer Answer = NoData;
    std::string ErrorText;
    // A test run's diagnostics: the last text the check meant for the clipboard.
    std::string ClipboardText;
};

// The whole check, on the calling thread; cancel (may be null) ends it early.
TUpdateCheckResult CheckForUpdate(const std::string& address, std::int64_t localDay,
                                  const std::atomic<bool>* cancel);

// One check at a time on a thread of its own. Its context must outlive it (a
// member of the window it reports to): the thread is waited for before the
// context goes, and what it posted goes with the context.
class TUpdateCheckThread {
public:
    TUpdateCheckThread() = default;
    // Ends the check in progress (it gives up within a second) and waits for it.
    ~TUpdateCheckThread();
    TUpdateCheckThread(const TUpdateCheckThread&) = delete;
    TUpdateCheckThread& operator=(const TUpdateCheckThread&) = delete;

    // Starts the check; done is called with its result on the thread of
    // context (the main thread for a window), unless context is gone by then.
    // Nothing happens while a check is running.
    void Start(QObject* context, const std::string& address, std::int64_t localDay,
               std::function<void(const TUpdateCheckResult&)> done);
    bool Running() const { return running_; }

private:
    void Finish();
    std::atomic<bool> cancel_{false};
    std::thread thread_;
    bool running_ = false;  // read and written on context's thread only
};

}  // namespace quelvano

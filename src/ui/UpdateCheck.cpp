/*
 * Compares the day of the remote archive with the day of a local file, and can do so without
 * holding up the window. CheckForUpdate does the whole comparison on its caller's thread and turns
 * errors into a result. TUpdateCheckThread runs it on a worker and posts the result to the
 * context's thread, where Finish joins the worker before the callback runs. Cancelling goes
 * through an atomic flag that the destructor sets and the HTTP handler is given.
 */
#include "UpdateCheck.h"

#include <sys/stat.h>

#include <QMetaObject>

#include <ctime>
#include <exception>

#include "InstallationSettings.h"
#include "KetivoHtml.h"
#include "StartupValues.h"

namespace quelvano {

std::string UpdateArchiveAddress() {
    return InstallationSettings().Text("update_folder_url") + ProgramName() + ".tgz";
}

std::int64_t LocalFileDay(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        return -1;
    }
    std::tm local{};
    if (localtime_r(&st.st_mtime, &local) == nullptr) {
        return -1;
    }
    THttpDateTime day;
    // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    day.Year = local.tm_year + 1900;
    day.Month = local.tm_mon + 1;
    day.Day = local.tm_mday;
    return day.DayNumber();
}

// A second archive on the same day is no update. With localDay -1 (unreadable file), an archive of
// day 0 or later counts as one.
bool UpdateAvailable(const THttpDateTime& remote, std::int64_t localDay) {
    return !remote.IsZero() && remote.DayNumber() > localDay;
}

TUpdateCheckResult CheckForUpdate(const std::string& address, std::int64_t localDay,
                                  const std::atomic<bool>* cancel) {
    TUpdateCheckResult result;
    THTTPHandler http;
    http.Cancel = cancel;
    if (IsTestRun()) {
        http.CopyText = [&result](const std::string& text) { result.ClipboardText = text; };
    }
    THttpDateTime remote;
    bool found = false;
    try {
        found = http.GetRemoteFileDate(address, remote);
    } catch (const std::exception& e) {
        result.Answer = TUpdateCheckResult::Failed;
        result.ErrorText = e.what();
        return result;
    }
    // Asked before the other answers, so an ended check gives NoData even if a date had already
    // come in.
    if (cancel != nullptr && cancel->load()) {
        result.Answer = TUpdateCheckResult::NoData;
    } else if (!found) {
        result.Answer =
            http.DateUnknown ? TUpdateCheckResult::DateUnknown : TUpdateCheckResult::NoData;
    } else {
        result.Answer = UpdateAvailable(remote, localDay) ? TUpdateCheckResult::Update
                                                          : TUpdateCheckResult::NoUpdate;
    }
    return result;
}

TUpdateCheckThread::~TUpdateCheckThread() {
    // The flag must be set before the join, or closing would wait for the full request.
    cancel_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
}

void TUpdateCheckThread::Start(QObject* context, const std::string& address, std::int64_t localDay,
                               std::function<void(const TUpdateCheckResult&)> done) {
    if (running_) {
        return;
    }
    if (thread_.joinable()) {
        thread_.join();  // the last check ended; its thread has returned or is returning
    }
    running_ = true;
    cancel_ = false;
    thread_ = std::thread([this, context, address, localDay, done = std::move(done)] {
        TUpdateCheckResult result = CheckForUpdate(address, localDay, &cancel_);
        // Queued: the thread never waits for the main thread, which may be
        // waiting for it to end (the window closing).
        QMetaObject::invokeMethod(
            context,
            [this, done, result = std::move(result)] {
                // Finish comes first, so Running() is already false inside done and done may start
                // another check.
                Finish();
                done(result);
            },
            Qt::QueuedConnection);
    });
}

void TUpdateCheckThread::Finish() {
    running_ = false;
    if (thread_.joinable()) {
        thread_.join();
    }
}

}  // namespace quelvano

// What the update check asks of a web server: HEAD requests through libcurl,
// redirections followed by hand (so that each one is seen and counted), the
// existence of a file with its size and date, and the dates HTTP writes.
// No Qt here: the About window supplies the clipboard through a hook.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvano {

// A calendar date and a wall-clock time as a header wrote them (no time zone
// applied). All zero: no date.
struct THttpDateTime {
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
    bool IsZero() const { return Year == 0; }
    // Days since 1970-01-01 of the calendar date (the time left out).
    std::int64_t DayNumber() const;
    friend bool operator==(const THttpDateTime&, const THttpDateTime&) = default;
};

// A date header that does not have the form "Wed, 21 Oct 2015 07:28:00 GMT".
class THttpDateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The date of a header value: the week day before the first "," and anything
// from "GMT" on are dropped; then day, English month abbreviation (any case),
// year and the time H:MM[:SS]. Throws THttpDateError otherwise.
THttpDateTime ParseHttpDate(std::string_view value);

// One answer to a HEAD request, or why none came.
struct THttpAnswer {
    bool Answered = false;  // an HTTP status line arrived
    long ResultCode = -1;
    std::string ResultText;  // the reason phrase of the status line
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string HeadersText;  // the header lines as received, each ended by "\n"
    int TransferError = 0;    // libcurl's code
    std::string TransferErrorText;
    std::string Protocol;  // "HTTP/1.1", ...
    // The value of the first header of that name (any case), trimmed; empty
    // when there is none.
    std::string Header(std::string_view name) const;
};

class THTTPHandler {
public:
    THTTPHandler();

    std::vector<std::string> Log;
    int StatusKind = 0;
    std::string StatusText;
    // Called after every change of the status (none by default).
    std::function<void(const THTTPHandler&)> StatusEvent;
    std::int64_t RemoteSize = -1;
    THttpDateTime RemoteDate;
    std::string LocalFileName;  // only named in the status text

    // A request gives up after these (a server that never answers must not
    // hold the caller for ever); running out counts as no answer. The total
    // holds for a whole check (GetRemoteFileDate, ResolveRemoteAddress), its
    // redirections included.
    long ConnectTimeoutMs = 10000;
    long TotalTimeoutMs = 30000;
    // Another thread may set it to end the check in progress (its window
    // closed): the request under way gives up within a fraction of a second,
    // as if no answer had come.
    const std::atomic<bool>* Cancel = nullptr;

    // Test-run diagnostics: where a text for the clipboard goes (nothing when
    // unset) and how the log file is shown.
    std::function<void(const std::string&)> CopyText;
    std::function<void(const std::string& path)> ShowLogFile;

    // The date of the file at address after its redirections (its
    // Last-Modified). False, with date zero, when it cannot be had; then
    // DateUnknown says whether the file was there but its date was not said.
    bool GetRemoteFileDate(const std::string& address, THttpDateTime& date);
    bool DateUnknown = false;
    // Follows up to five redirections from address; when the resource is
    // found at another address, address becomes that one.
    bool ResolveRemoteAddress(std::string& address);
    // One HEAD request: whether the resource exists (200 or 405), the address
    // to try next (a redirection's target, else address itself) and the
    // result code (-1 without an answer).
    bool CheckRemoteFile(const std::string& address, std::string& next, long& resultCode);

private:
    bool Resolve(std::string& address);
    THttpAnswer Head(const std::string& address) const;
    // When the check in progress runs out of time (none: each request has
    // TotalTimeoutMs).
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
    void SetStatus(int kind, std::string text);
    void LogMissingFile(const std::string& address);
    void LogNoAnswer(const std::string& address, const THttpAnswer& answer);
    std::string DateOf(const THttpAnswer& answer, THttpDateTime& date) const;
};

// The address with every blank written "%20".
std::string EscapeBlanks(std::string address);
// Where a redirection leads from current: Location itself, or, for one that
// starts with "/", scheme and host of current (up to its third "/") followed by
// the rest. Returns current when Location gives nothing to go to.
std::string RedirectionTarget(const std::string& current, const std::string& location);

}  // namespace quelvano

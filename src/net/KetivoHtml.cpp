/*
 * Asks web servers with HEAD requests whether a file exists, where it has moved to, and which date
 * and size it has. Resolve repeats CheckRemoteFile, one Head request per address, until a file is
 * found, the answer is final or there are too many redirections; GetRemoteFileDate then asks the
 * resolved address once more for its date. Libcurl delivers header lines to CollectHeader, which
 * fills the THttpAnswer the other methods read. The requests of one check share deadline_, which a
 * TCheckTime must set before Resolve runs. Failures are told through return values and Log, but a
 * malformed date throws THttpDateError.
 */
#include "KetivoHtml.h"

#include <curl/curl.h>

#include <array>
#include <charconv>
#include <chrono>
#include <memory>

#include "AsciiText.h"
#include "DesktopOpener.h"
#include "FileWriting.h"
#include "InstallationSettings.h"
#include "StartupValues.h"

namespace quelvano {

namespace {

// Upper case, because ParseHttpDate compares them with an upper-cased word; the position plus one
// is the month number, so the order matters.
constexpr std::array<std::string_view, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                      "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
// Also the mark by which LogMissingFile recognises its own earlier entries in Log.
constexpr const char* kMissingFile = "File non trovato sul server: ";
constexpr const char* kGedit = "/usr/bin/gedit";

std::string_view Trimmed(std::string_view text) {
    return TrimBlanksAndControls(text);
}

// The part before the next blank, removed from text together with the blanks after it.
std::string_view TakeWord(std::string_view& text) {
    // The text must not begin with a blank, or the word comes out empty. "06 Nov 1994" gives "06"
    // and leaves "Nov 1994"; without a blank the whole text is the word and nothing is left.
    const std::size_t blank = text.find(' ');
    const std::string_view word = text.substr(0, blank);
    text = blank == std::string_view::npos ? std::string_view{} : Trimmed(text.substr(blank));
    return word;
}

// Accepts only a whole, non-negative decimal number that fits an int: "06" gives 6, while "",
// "6x", "-6" and an overflowing number throw. The value is the complete date and serves only the
// message.
int Number(std::string_view text, const char* what, std::string_view value) {
    int result = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || result < 0) {
        throw THttpDateError("data non valida (" + std::string(what) + "): \"" +
                             std::string(value) + "\"");
    }
    return result;
}

// Called by libcurl during curl_easy_perform, once for each header line; user is the THttpAnswer
// that Head registered. A return value other than the number of bytes received would make libcurl
// abort the transfer.
std::size_t CollectHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& answer = *static_cast<THttpAnswer*>(user);
    const std::string_view line(data, size * count);
    const std::string_view text = Trimmed(line);
    if (text.rfind("HTTP/", 0) == 0) {
        // A new status line: an interim answer (100 Continue) or a proxy's
        // CONNECT answer came before; only the last block counts.
        answer.Headers.clear();
        answer.HeadersText.clear();
        answer.Answered = true;
        // "HTTP/1.1 200 OK" gives the protocol "HTTP/1.1" and the text "OK". HTTP/2 sends no
        // reason text, so ResultText is then empty.
        std::string_view rest = text;
        answer.Protocol = std::string(TakeWord(rest));
        TakeWord(rest);  // the code, which libcurl also gives
        answer.ResultText = std::string(rest);
    } else if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
        // Split at the first colon only, so that a value with colons of its own, such as a time or
        // an address, stays whole. The blank line that ends the headers has no colon and is
        // dropped.
        answer.Headers.emplace_back(std::string(Trimmed(text.substr(0, colon))),
                                    std::string(Trimmed(text.substr(colon + 1))));
        answer.HeadersText.append(text).push_back('\n');
    }
    return size * count;
}

// libcurl asks at least once a second, while connecting too.
int StopWhenCancelled(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A result other than 0 makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK.
    return static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

// Lets a unique_ptr release the handle on every way out of Head, early returns and exceptions
// included.
struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

}  // namespace

// Days since 1 January 1970, so 2 January 1970 gives 1 and earlier dates are negative. The date
// must be a real one: for month 0, as in a date never filled, the result is unspecified.
std::int64_t THttpDateTime::DayNumber() const {
    using namespace std::chrono;
    return sys_days(year_month_day(year(Year), month(static_cast<unsigned>(Month)),
                                   day(static_cast<unsigned>(Day))))
        .time_since_epoch()
        .count();
}

// Reads the form "Sun, 06 Nov 1994 08:49:37 GMT": everything from "GMT" on and up to the comma is
// cut off, then day, month name, year and time are taken in that order. The weekday is not checked
// against the date. Forms with another order or with dashes, such as "06-Nov-94", fail at the day
// and throw.
THttpDateTime ParseHttpDate(std::string_view value) {
    std::string_view text = value;
    if (const std::size_t gmt = text.find("GMT"); gmt != std::string_view::npos) {
        text = text.substr(0, gmt);
    }
    if (const std::size_t comma = text.find(','); comma != std::string_view::npos) {
        text = text.substr(comma + 1);
    }
    text = Trimmed(text);
    THttpDateTime date;
    date.Day = Number(TakeWord(text), "giorno", value);
    const std::string monthName = UpperAsciiCopy(TakeWord(text));
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        if (monthName == kMonths[i]) {
            date.Month = static_cast<int>(i) + 1;
        }
    }
    if (date.Month == 0) {
        throw THttpDateError("data non valida (mese): \"" + std::string(value) + "\"");
    }
    date.Year = Number(TakeWord(text), "anno", value);
    // What is left is the time, H:MM or H:MM:SS.
    std::string_view time = text;
    // Cuts the next piece off the front of time: "08:49:37" gives 8 and leaves "49:37". The last
    // piece leaves time empty, which is how the code below sees that no seconds follow.
    const auto part = [&](bool required) {
        const std::size_t colon = time.find(':');
        const std::string_view piece = time.substr(0, colon);
        time = colon == std::string_view::npos ? std::string_view{} : time.substr(colon + 1);
        if (piece.empty() && !required) {
            return 0;
        }
        return Number(piece, "ora", value);
    };
    date.Hour = part(true);
    date.Minute = part(true);
    const bool hasSeconds = !time.empty();
    date.Second = hasSeconds ? part(true) : 0;
    using namespace std::chrono;
    const year_month_day calendar(year(date.Year), month(static_cast<unsigned>(date.Month)),
                                  day(static_cast<unsigned>(date.Day)));
    // Text left over means a fourth piece, as in "1:2:3:4". calendar.ok() refuses days the month
    // does not have, such as 30 February; the year needs its own test because std::chrono also
    // accepts year 0 and negative years.
    if (!time.empty() || !calendar.ok() || date.Year < 1 || date.Year > 9999 || date.Hour > 23 ||
        date.Minute > 59 || date.Second > 59) {
        throw THttpDateError("data non valida: \"" + std::string(value) + "\"");
    }
    return date;
}

// Upper or lower case does not matter in the name, and the first header that matches wins. An
// absent header and one with an empty value both give an empty text.
std::string THttpAnswer::Header(std::string_view name) const {
    const std::string wanted = UpperAsciiCopy(name);
    for (const auto& [key, value] : Headers) {
        if (UpperAsciiCopy(key) == wanted) {
            return value;
        }
    }
    return {};
}

std::string EscapeBlanks(std::string address) {
    // The search goes on three characters further, just behind the inserted "%20". Only blanks are
    // replaced, so escapes already in the address are not escaped twice.
    for (std::size_t at = address.find(' '); at != std::string::npos;
         at = address.find(' ', at + 3)) {
        address.replace(at, 1, "%20");
    }
    return address;
}

// Returns current itself when there is nowhere new to go, which Resolve recognises by comparing
// the two addresses. A relative target replaces the last part of the path: "b.zip" seen from
// "/pub/a.zip" gives "/pub/b.zip".
std::string RedirectionTarget(const std::string& current, const std::string& location) {
    std::string_view target = Trimmed(location);
    if (const std::size_t blank = target.find(' '); blank != std::string_view::npos) {
        target = target.substr(blank + 1);
    }
    if (target.empty() || target == "/") {
        return current;  // no new address
    }
    // Resolved against the address asked, as RFC 3986 says, by libcurl.
    CURLU* url = curl_url();
    if (url == nullptr) {
        return current;
    }
    // Stays the result if any step of the chain below fails.
    std::string resolved = current;
    char* text = nullptr;
    if (curl_url_set(url, CURLUPART_URL, current.c_str(), 0) == CURLUE_OK &&
        curl_url_set(url, CURLUPART_URL, std::string(target).c_str(), 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK) {
        resolved = text;
    }
    // The text was allocated by libcurl and must go back through curl_free, which accepts the null
    // left by a chain that stopped early.
    curl_free(text);
    curl_url_cleanup(url);
    return resolved;
}

THTTPHandler::THTTPHandler()
    : ShowLogFile([](const std::string& path) {
          try {
              OpenWithDesktop(path, kGedit);
          } catch (const std::exception&) {
              // Only a developer's diagnostics: the check goes on without them.
          }
      }) {
    // Must come before the first easy handle is made. Further handlers may call it again: libcurl
    // counts the calls.
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

// Sends one HEAD request and reports trouble in the answer instead of throwing: Answered is true
// only if a status line came and the transfer ended without error. TransferError and its text are
// filled in either case.
THttpAnswer THTTPHandler::Head(const std::string& address) const {
    THttpAnswer answer;
    const std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        answer.TransferError = CURLE_FAILED_INIT;
        answer.TransferErrorText = curl_easy_strerror(CURLE_FAILED_INIT);
        return answer;
    }
    CURL* handle = curl.get();
    const std::string url = EscapeBlanks(address);
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    // Redirections come back as plain answers, so that Resolve can count them and learn the final
    // address.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its time limits, which is not safe in a program with
    // several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, ConnectTimeoutMs);
    // What is left of the check's time, at most the time of one request.
    long timeout = TotalTimeoutMs;
    if (deadline_ != std::chrono::steady_clock::time_point::max()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline_ - std::chrono::steady_clock::now())
                              .count();
        // Must return here: a CURLOPT_TIMEOUT_MS of 0 would mean no limit at all to libcurl.
        if (left <= 0) {
            answer.TransferError = CURLE_OPERATION_TIMEDOUT;
            answer.TransferErrorText = curl_easy_strerror(CURLE_OPERATION_TIMEDOUT);
            return answer;
        }
        timeout = std::min<long>(timeout, static_cast<long>(left));
    }
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, timeout);
    if (Cancel != nullptr) {
        // A check cancelled between two requests ends here without opening another connection.
        if (Cancel->load()) {
            answer.TransferError = CURLE_ABORTED_BY_CALLBACK;
            answer.TransferErrorText = curl_easy_strerror(CURLE_ABORTED_BY_CALLBACK);
            return answer;
        }
        // Libcurl calls the progress function only when this is 0. The const_cast below merely
        // satisfies the void pointer; StopWhenCancelled only reads the flag.
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, StopWhenCancelled);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(Cancel));
    }
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, CollectHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &answer);
    // Only web addresses: a "file:" or any other scheme in a Location must
    // not make the check read local files or speak other protocols.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    if (RepositoryMode()) {
        const std::string proxy = InstallationSettings().Text("repository_proxy_host");
        if (!proxy.empty()) {
            curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
            curl_easy_setopt(handle, CURLOPT_PROXYPORT, 8080L);
        }
    }
    const CURLcode code = curl_easy_perform(handle);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    answer.TransferError = code;
    answer.TransferErrorText = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
    // A transfer cut short after the status line (the time limit while the
    // headers trickle in) is no answer to rely on.
    if (code != CURLE_OK || status <= 0) {
        answer.Answered = false;
    }
    // Without a usable answer ResultCode keeps its initial value, even if a status line was read.
    if (answer.Answered) {
        answer.ResultCode = status;
    }
    return answer;
}

// Both fields are set before the event, since the receiver gets only the handler and reads them
// from it. The event runs within this call, so a slow receiver delays the check.
void THTTPHandler::SetStatus(int kind, std::string text) {
    StatusKind = kind;
    StatusText = std::move(text);
    if (StatusEvent) {
        StatusEvent(*this);
    }
}

// Returns the header's text and sets date to zero if the header is absent; a malformed one throws
// through all callers.
std::string THTTPHandler::DateOf(const THttpAnswer& answer, THttpDateTime& date) const {
    // Only the file's own date: the answer's Date is now, which every
    // program file is older than.
    const std::string value = answer.Header("Last-Modified");
    date = value.empty() ? THttpDateTime{} : ParseHttpDate(value);
    return value;
}

// Logs an address once, however often it is missing. The comparison uses the escaped line, so "a
// b" and "a%20b" count as the same address. An empty line separates two missing files in a row.
void THTTPHandler::LogMissingFile(const std::string& address) {
    const std::string line = kMissingFile + std::string("\"") + EscapeBlanks(address) + "\"";
    for (const std::string& logged : Log) {
        if (logged == line) {
            return;
        }
    }
    if (!Log.empty() && Log.back().find(kMissingFile) != std::string::npos) {
        Log.emplace_back();
    }
    Log.push_back(line);
}

void THTTPHandler::LogNoAnswer(const std::string& address, const THttpAnswer& answer) {
    Log.push_back("Errore durante il download del file: " + address);
    Log.push_back("ResultCode: " + std::to_string(answer.ResultCode));
    Log.push_back("ResultString: " + answer.ResultText);
    Log.push_back("Headers.Text: " + answer.HeadersText);
    Log.emplace_back();
    Log.emplace_back();
    // Outside a test run the short report above is all; a test run adds the transfer's details and
    // writes the whole Log to a file.
    if (!IsTestRun()) {
        return;
    }
    const std::string stars(38, '*');
    const auto quoted = [](const std::string& text) { return "\"" + text + "\""; };
    const curl_version_info_data* version = curl_version_info(CURLVERSION_NOW);
    Log.push_back(stars);
    Log.push_back("ResultCode: " + quoted(std::to_string(answer.ResultCode)));
    Log.push_back("ResultString: " + quoted(answer.ResultText));
    Log.push_back("Protocol: " + quoted(answer.Protocol));
    // ssl_version is null in a libcurl built without TLS, and a std::string must not be made from
    // null.
    Log.push_back("SSL: " + quoted(version->ssl_version != nullptr ? version->ssl_version : ""));
    Log.push_back("LastError: " + quoted(std::to_string(answer.TransferError)));
    Log.push_back("LastErrorDesc: " + quoted(answer.TransferErrorText));
    Log.push_back(stars);
    std::string text;
    for (const std::string& line : Log) {
        text.append(line).push_back('\n');
    }
    const std::string file = TempDirectory() + "WrkHeader.txt";
    ReplaceFileAtomically(file, text);
    if (ShowLogFile) {
        ShowLogFile(file);
    }
}

// True means the file exists. On false, next tells the rest: different from address, it is where
// to ask again; equal, the matter is closed. resultCode stays -1 when no answer came.
bool THTTPHandler::CheckRemoteFile(const std::string& address, std::string& next,
                                   long& resultCode) {
    next = address;
    resultCode = -1;
    // Without a "/" rfind gives npos, and npos + 1 is 0, so the whole name is kept.
    const std::string name = LocalFileName.substr(LocalFileName.rfind('/') + 1);
    SetStatus(1, "Verifica esistenza del file " + name + " in corso.");
    const THttpAnswer answer = Head(address);
    if (!answer.Answered) {
        LogNoAnswer(address, answer);
        return false;
    }
    resultCode = answer.ResultCode;
    SetStatus(StatusKind, "Response: " + std::to_string(answer.ResultCode) + "\n\n" +
                              answer.ResultText + "\n\n" + answer.HeadersText);
    if (IsTestRun()) {
        ReplaceFileAtomically(TempDirectory() + "WrkHeader.txt", answer.HeadersText);
        if (CopyText) {
            CopyText(StatusText);
        }
    }
    switch (answer.ResultCode) {
        case 200:
        // 405 says that the server does not allow HEAD, not that the file is missing, so it counts
        // as found.
        case 405: {
            const std::string length = answer.Header("Content-Length");
            // -1 stands for an unknown size: from_chars leaves it untouched when the header is
            // absent or not a number, and a length of 0 is turned into it too.
            std::int64_t size = -1;
            std::from_chars(length.data(), length.data() + length.size(), size);
            RemoteSize = size == 0 ? -1 : size;
            DateOf(answer, RemoteDate);
            return true;
        }
        case 301:
        case 302:
            // A missing Location gives address back, which Resolve reports as a relocation to the
            // same place.
            next = RedirectionTarget(address, answer.Header("Location"));
            return false;
        case 404:
            LogMissingFile(address);
            return false;
        default:
            return false;
    }
}

namespace {

// One time limit for a whole check, its redirections included, lifted when
// the check ends however it ends (a malformed date throws).
class TCheckTime {
public:
    TCheckTime(std::chrono::steady_clock::time_point& deadline, long milliseconds)
        : deadline_(deadline) {
        deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    }
    // Sets the limit to none, not to its former value, so two of these must not be nested on one
    // deadline: the inner one would lift the outer one's limit.
    ~TCheckTime() { deadline_ = std::chrono::steady_clock::time_point::max(); }
    // A copy would lift the limit as soon as it was destroyed.
    TCheckTime(const TCheckTime&) = delete;
    TCheckTime& operator=(const TCheckTime&) = delete;

private:
    std::chrono::steady_clock::time_point& deadline_;
};

}  // namespace

// On success address becomes the final address; otherwise it is left as it was.
bool THTTPHandler::ResolveRemoteAddress(std::string& address) {
    const TCheckTime checkTime(deadline_, TotalTimeoutMs);
    return Resolve(address);
}

// Sets no time limit itself, so that GetRemoteFileDate can put its last request under the same
// one. Calling ResolveRemoteAddress there would lift the limit too early.
bool THTTPHandler::Resolve(std::string& address) {
    std::string current = address;
    std::string next = address;
    int redirections = 0;
    long code = -1;
    bool found = false;
    while (true) {
        found = CheckRemoteFile(current, next, code);
        if (found) {
            break;
        }
        // No new address: either a redirection to itself, which is logged, or a final answer such
        // as 404 or none at all.
        if (next == current) {
            if (code == 301 || code == 302) {
                Log.push_back("File rilocato, ma nuovo indirizzo identico al precedente: " +
                              address);
                return false;
            }
            break;
        }
        current = next;
        // Five redirections are followed and the sixth gives up, so at most six requests are made.
        // This also ends circles such as A to B to A.
        if (++redirections > 5) {
            Log.push_back("File rilocato troppe volte: " + address);
            return false;
        }
    }
    if (found && current != address) {
        address = current;
    }
    return found;
}

// False has two meanings, told apart by DateUnknown: true, the server answered but gave no date;
// false, the file was not found or the last request failed, and Log has what was noted.
bool THTTPHandler::GetRemoteFileDate(const std::string& address, THttpDateTime& date) {
    date = {};
    DateUnknown = false;
    // One time limit for the redirections and the last request together.
    const TCheckTime checkTime(deadline_, TotalTimeoutMs);
    std::string resolved = address;
    if (!Resolve(resolved)) {
        return false;
    }
    // Drops earlier entries once the address is resolved; when Resolve fails they are kept, as
    // they hold the reason.
    Log.clear();
    const THttpAnswer answer = Head(resolved);
    if (!answer.Answered) {
        Log.push_back("Errore durante il download del file: " + resolved);
        Log.push_back("ResultCode:         " + std::to_string(answer.ResultCode));
        Log.push_back("ResultString:       " + answer.ResultText);
        Log.emplace_back();
        Log.push_back("Sock.LastError:     " + std::to_string(answer.TransferError));
        Log.push_back("Sock.LastErrorDesc: " + answer.TransferErrorText);
        Log.emplace_back();
        Log.push_back("Headers.Text:       " + answer.HeadersText);
        Log.insert(Log.end(), 3, std::string());
        return false;
    }
    DateOf(answer, date);
    DateUnknown = date.IsZero();
    if (IsTestRun() && CopyText) {
        std::string text;
        for (const auto& [name, value] : answer.Headers) {
            text += name + "=\"" + value + "\"\n";
        }
        CopyText(text);
    }
    return !date.IsZero();
}

}  // namespace quelvano

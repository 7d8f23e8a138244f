/*
 * Delivers one message over a single connection in two phases. In the first, libcurl connects and
 * logs in while TraceLogin collects from its debug output what the later steps need: the last
 * reply, the announced capabilities and whether a login succeeded. In the second, TDialogue sends
 * the envelope and the message over the same handle with curl_easy_send and curl_easy_recv. One
 * deadline, taken before connecting, covers both. EnhancedStatusDescription stands apart and only
 * puts a reply's text into words.
 */
#include "SmtpClient.h"

#include <curl/curl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

#include "AsciiText.h"

namespace quelvano {

namespace {

using Clock = std::chrono::steady_clock;

// What the login said, as libcurl reports it: the server's replies and the
// verbs of our commands. Credentials travel in AUTH lines and the lines that
// follow them, so only verbs are kept.
struct TLoginTrace {
    // Lines of a reply whose last line has not come yet; TraceLogin moves them to LastReply when
    // it does.
    std::string PendingReply;
    std::string LastReply;
    std::string Capabilities;  // the last EHLO reply
    // The last verb IsCommandVerb recognised; it tells which command a reply belongs to.
    std::string LastVerb;
    bool Authenticated = false;
};

// Compares whole words in upper case. A credential line after AUTH matches none, so LastVerb stays
// "AUTH" and the server's final 235 is still counted as the answer to the login.
bool IsCommandVerb(const std::string& word) {
    for (const char* verb : {"EHLO", "HELO", "STARTTLS", "AUTH", "QUIT", "RSET", "NOOP"}) {
        if (word == verb) {
            return true;
        }
    }
    return false;
}

int TraceLogin(CURL*, curl_infotype type, char* data, std::size_t size, void* userData) {
    auto& trace = *static_cast<TLoginTrace*>(userData);
    // libcurl's data is not ended by a zero byte, so the size must be given.
    const std::string line(data, size);
    if (type == CURLINFO_HEADER_OUT) {
        // "AUTH PLAIN ..." is cut to "AUTH"; without a separator the whole line is the word.
        const std::string word = UpperAsciiCopy(line.substr(0, line.find_first_of(" \r\n")));
        if (IsCommandVerb(word)) {
            trace.LastVerb = word;
        }
    } else if (type == CURLINFO_HEADER_IN) {
        trace.PendingReply += line;
        // "250-SIZE 1000" has a dash in fourth place and goes on, "250 HELP" ends the reply.
        if (line.size() >= 4 && line[3] == '-') {
            return 0;  // more lines of the same reply follow
        }
        trace.LastReply = std::string(TrimBlanksAndControls(trace.PendingReply));
        trace.PendingReply.clear();
        if (trace.LastVerb == "EHLO") {
            // A second EHLO, as follows STARTTLS, replaces what the first one announced, so only
            // the latest offer counts.
            trace.Capabilities = UpperAsciiCopy(trace.LastReply);
        } else if (trace.LastVerb == "AUTH" && trace.LastReply.rfind("235", 0) == 0) {
            // 235 is SMTP's code for a successful login. SendBySmtp compares this flag with the
            // password setting.
            trace.Authenticated = true;
        }
    }
    return 0;
}

// Looks for a keyword behind the four characters of code and separator, followed by a blank or the
// line's end: "SIZE" matches "250-SIZE 1000" but not "250-SIZES". The keyword must be in upper
// case, as the stored capabilities are.
bool Announced(const std::string& capabilities, const std::string& keyword) {
    std::size_t start = 0;
    while (start < capabilities.size()) {
        std::size_t end = capabilities.find('\n', start);
        if (end == std::string::npos) {
            end = capabilities.size();
        }
        const std::string_view line =
            TrimBlanksAndControls(std::string_view(capabilities).substr(start, end - start));
        if (line.size() > 4 && line.substr(4).substr(0, keyword.size()) == keyword &&
            (line.size() == 4 + keyword.size() || line[4 + keyword.size()] == ' ')) {
            return true;
        }
        // After the last line start lies beyond the size, which ends the loop.
        start = end + 1;
    }
    return false;
}

std::string UrlFor(const TSmtpSettings& settings) {
    const std::string port(TrimBlanksAndControls(settings.Port));
    std::string host = settings.Host;
    if (host.find(':') != std::string::npos && host.front() != '[') {
        host = "[" + host + "]";
    }
    return (settings.UseTls ? "smtps://" : "smtp://") + host + ":" + (port.empty() ? "25" : port);
}

// The dialogue after the login, over the connection libcurl opened.
class TDialogue {
public:
    // Borrows the handle, which must outlive this object. The socket serves only for waiting and
    // for Drop; the bytes go through libcurl, which applies TLS where it is in use.
    TDialogue(CURL* curl, Clock::time_point deadline) : curl_(curl), deadline_(deadline) {
        curl_socket_t socket = CURL_SOCKET_BAD;
        curl_easy_getinfo(curl_, CURLINFO_ACTIVESOCKET, &socket);
        socket_ = socket;
    }

    // The reply code to a command, 0 when the connection failed or time ran out.
    int Command(const std::string& command) { return Send(command + "\r\n") ? ReadReply() : 0; }

    // libcurl may take only part of the bytes, so done moves on by what was sent until nothing is
    // left. CURLE_AGAIN means that the socket takes nothing at the moment.
    bool Send(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            std::size_t sent = 0;
            const CURLcode rc =
                curl_easy_send(curl_, bytes.data() + done, bytes.size() - done, &sent);
            if (rc == CURLE_AGAIN) {
                if (!Wait(POLLOUT)) {
                    return false;
                }
                continue;
            }
            if (rc != CURLE_OK) {
                return false;
            }
            done += sent;
        }
        return true;
    }

    // Takes lines from buffer_ and receives more only when no whole line is left, so bytes beyond
    // this reply wait for the next call. "250-a\r\n250 b\r\n" returns 250, with both lines in
    // LastReply. When the connection fails or time runs out, LastReply keeps the reply before.
    int ReadReply() {
        std::string reply;
        while (true) {
            const std::size_t end = buffer_.find('\n');
            if (end == std::string::npos) {
                if (!Receive()) {
                    return 0;
                }
                continue;
            }
            const std::string line = buffer_.substr(0, end + 1);
            buffer_.erase(0, end + 1);
            reply += line;
            if (line.size() >= 4 && line[3] == '-') {
                continue;
            }
            LastReply = std::string(TrimBlanksAndControls(reply));
            const bool numeric = line.size() >= 3 &&
                                 std::isdigit(static_cast<unsigned char>(line[0])) &&
                                 std::isdigit(static_cast<unsigned char>(line[1])) &&
                                 std::isdigit(static_cast<unsigned char>(line[2]));
            // A last line without three leading digits gives 0, which callers treat like a lost
            // connection.
            return numeric ? std::stoi(line.substr(0, 3)) : 0;
        }
    }

    // Ends our use of the connection without a word: libcurl would otherwise
    // say QUIT when it closes it, even after a refusal.
    void Drop() {
        // Only shut down, not closed: the descriptor belongs to libcurl, which closes it during
        // cleanup.
        if (socket_ != CURL_SOCKET_BAD) {
            ::shutdown(socket_, SHUT_RDWR);
        }
    }

    // Empty until this dialogue gets its first reply; SendBySmtp's fail relies on that to keep the
    // login's reply.
    std::string LastReply;

private:
    bool Receive() {
        char chunk[4096];
        while (true) {
            std::size_t got = 0;
            // Reads before it waits: under TLS, decrypted bytes may already lie in memory, and
            // poll on the socket would not show them.
            const CURLcode rc = curl_easy_recv(curl_, chunk, sizeof chunk, &got);
            if (rc == CURLE_AGAIN) {
                if (!Wait(POLLIN)) {
                    return false;
                }
                continue;
            }
            // No bytes with CURLE_OK means that the server closed the connection.
            if (rc != CURLE_OK || got == 0) {
                return false;
            }
            buffer_.append(chunk, got);
            return true;
        }
    }

    // Works out the time left from the fixed deadline at each call, so that many short waits
    // cannot add up to more than the total. Less than a millisecond counts as none.
    bool Wait(short events) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
        if (left <= 0 || socket_ == CURL_SOCKET_BAD) {
            return false;
        }
        pollfd fd{socket_, events, 0};
        return ::poll(&fd, 1, static_cast<int>(left)) > 0;
    }

    CURL* curl_;
    Clock::time_point deadline_;
    curl_socket_t socket_ = CURL_SOCKET_BAD;
    std::string buffer_;
};

// A line break inside an address would let it smuggle a command of its own.
bool SafeAddress(const std::string& address) {
    // The bytes must be unsigned: as signed char, those of a UTF-8 letter would be negative and
    // fail the test. An empty address passes, so an empty sender gives "MAIL FROM:<>".
    for (const unsigned char c : address) {
        if (c < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

// The message as SMTP carries it: every line ended by CR LF.
std::string WithCrLf(const std::string& message) {
    std::string out;
    out.reserve(message.size() + message.size() / 32);
    char previous = 0;
    for (const char c : message) {
        // A line feed that already follows a CR gets no second one: "a\nb\r\n" becomes
        // "a\r\nb\r\n".
        if (c == '\n' && previous != '\r') {
            out.push_back('\r');
        }
        out.push_back(c);
        previous = c;
    }
    return out;
}

// Lines that begin with a dot get another one, and the end is marked.
std::string DotStuffed(const std::string& message) {
    // Expects lines already ended by CR LF. ".a\r\n" becomes "..a\r\n.\r\n"; without the extra
    // dot, a line holding a single dot would end the message early.
    std::string out;
    out.reserve(message.size() + 16);
    bool lineStart = true;
    for (const char c : message) {
        if (lineStart && c == '.') {
            out.push_back('.');
        }
        out.push_back(c);
        lineStart = c == '\n';
    }
    // The closing dot must stand on a line of its own, so an unfinished last line is ended first.
    if (!lineStart) {
        out += "\r\n";
    }
    out += ".\r\n";
    return out;
}

struct CurlCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

}  // namespace

TSmtpAttempt SendBySmtp(const TSmtpSettings& settings, const std::string& sender,
                        const std::vector<std::string>& recipients,
                        const std::vector<std::string>& copyRecipients,
                        const std::string& message) {
    static std::once_flag once;
    // libcurl's global setup has to come before the first handle, and once is enough for the
    // process.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    TSmtpAttempt attempt;
    // Taken before the login, so time spent there is missing later: with a total of 60 seconds, a
    // login of 20 leaves 40 for the dialogue.
    const Clock::time_point deadline =
        Clock::now() + std::chrono::seconds(settings.TotalTimeoutSeconds);
    std::unique_ptr<CURL, CurlCleanup> curl(curl_easy_init());
    TLoginTrace trace;
    char errorText[CURL_ERROR_SIZE] = "";
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, UrlFor(settings).c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // curl_easy_perform stops after connection and login and leaves the connection open for
    // TDialogue.
    curl_easy_setopt(c, CURLOPT_CONNECT_ONLY, 1L);
    // Keeps libcurl from using signals for its timeouts, which would disturb other threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, settings.ConnectTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, settings.TotalTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    // libcurl calls the debug function only in verbose mode. Without it the trace stays empty, and
    // every attempt with a password would end at the Authentication step.
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, TraceLogin);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &trace);
    if (!settings.CaFile.empty()) {
        curl_easy_setopt(c, CURLOPT_CAINFO, settings.CaFile.c_str());
    }
    // A user name means a password will cross the wire: only encrypted.
    curl_easy_setopt(
        c, CURLOPT_USE_SSL,
        static_cast<long>(settings.UserName.empty() ? CURLUSESSL_TRY : CURLUSESSL_ALL));
    if (!settings.UserName.empty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, settings.UserName.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, settings.Password.c_str());
    }

    const CURLcode rc = curl_easy_perform(c);
    // Copied before the result is tested, so that a failed login also carries the server's words.
    attempt.LastReply = trace.LastReply;
    if (rc != CURLE_OK) {
        long osErrno = 0;
        curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &osErrno);
        attempt.OsErrno = static_cast<int>(osErrno);
        // The buffer holds the more precise text when libcurl wrote one; otherwise the general
        // text for the code is used.
        attempt.ClientError = errorText[0] != '\0' ? errorText : curl_easy_strerror(rc);
        attempt.FailedStep = TSmtpStep::Login;
        return attempt;
    }

    TDialogue dialogue(c, deadline);
    // Shared way out of the dialogue. If a step fails before any command was answered, as with a
    // sender address that holds a control character, the login's last reply stays in attempt.
    const auto fail = [&](TSmtpStep step) {
        attempt.FailedStep = step;
        if (!dialogue.LastReply.empty()) {
            attempt.LastReply = dialogue.LastReply;
        }
        dialogue.Drop();
        return attempt;
    };
    // curl_easy_perform can succeed without any login, for instance when there is no user name or
    // the server offers no AUTH, so success alone does not prove one.
    if (!settings.Password.empty() && !trace.Authenticated) {
        return fail(TSmtpStep::Authentication);
    }

    const std::string wire = WithCrLf(message);
    std::string mail = "MAIL FROM:<" + sender + ">";
    if (Announced(trace.Capabilities, "SIZE")) {
        // The size counts the CR LF form but neither the added dots nor the end mark, as the SIZE
        // extension defines it.
        mail += " SIZE=" + std::to_string(wire.size());
    }
    // The address is tested first, so an unsuitable one never reaches the server. Dividing by 100
    // leaves the class: 250 passes, while 550 and the 0 of a lost connection do not.
    if (!SafeAddress(sender) || dialogue.Command(mail) / 100 != 2) {
        return fail(TSmtpStep::Sender);
    }
    // "To" addresses come before "Cc" ones, each list with its own step to report. One refused
    // address ends the attempt before DATA, so nobody receives the message.
    for (const auto& [list, step] : {std::pair{&recipients, TSmtpStep::Recipient},
                                     std::pair{&copyRecipients, TSmtpStep::CopyRecipient}}) {
        for (const std::string& recipient : *list) {
            const std::string address(TrimBlanksAndControls(recipient));
            if (!SafeAddress(address) || dialogue.Command("RCPT TO:<" + address + ">") / 100 != 2) {
                return fail(step);
            }
        }
    }
    // The text is sent only after 354. It carries its own end mark, hence Send and a separate
    // ReadReply instead of Command; the message counts as accepted only with that last reply.
    if (dialogue.Command("DATA") != 354 || !dialogue.Send(DotStuffed(wire)) ||
        dialogue.ReadReply() / 100 != 2) {
        return fail(TSmtpStep::Data);
    }
    // The message is already accepted, so a missing answer to QUIT leaves 0 here and does not set
    // FailedStep.
    attempt.QuitReply = dialogue.Command("QUIT");
    attempt.LastReply = dialogue.LastReply;
    dialogue.Drop();
    return attempt;
}

std::string EnhancedStatusDescription(const std::string& reply) {
    // Indexed by the first digit of a code; an empty entry means that the class has no words.
    static const char* const kClasses[] = {
        "", "", "success", "", "persistent transient failure", "permanent failure"};
    static const char* const kSubjects[] = {"other or undefined status",
                                            "addressing status",
                                            "mailbox status",
                                            "mail system status",
                                            "network and routing status",
                                            "mail delivery protocol status",
                                            "message content or media status",
                                            "security or policy status"};
    // "250 2.1.0 Ok": the code after the reply number.
    const std::size_t space = reply.find(' ');
    // Makes sure that the five characters of the shortest code, "x.y.z", exist before they are
    // read by index.
    if (space != std::string::npos && reply.size() > space + 5) {
        const char cls = reply[space + 1];
        const char subject = reply[space + 3];
        if ((cls == '2' || cls == '4' || cls == '5') && reply[space + 2] == '.' && subject >= '0' &&
            subject <= '7') {
            // For "550 5.1.1 Unknown" space is 3 and end is 9, which cuts out "5.1.1" and gives
            // "5.1.1 permanent failure: addressing status". If the code ends the text, end is npos
            // and substr stops at the end of the string.
            const std::size_t end = reply.find_first_of(" \r\n", space + 1);
            return reply.substr(space + 1, end - space - 1) + " " + kClasses[cls - '0'] + ": " +
                   kSubjects[subject - '0'];
        }
    }
    // The range test keeps the index inside kClasses. "421 Busy" gives "421 persistent transient
    // failure", while a 3xx reply meets an empty entry and gets the closing text.
    if (!reply.empty() && reply[0] >= '2' && reply[0] <= '5' &&
        kClasses[reply[0] - '0'][0] != '\0') {
        return reply.substr(0, 3) + " " + kClasses[reply[0] - '0'];
    }
    return "nessuna risposta dal server";
}

}  // namespace quelvano

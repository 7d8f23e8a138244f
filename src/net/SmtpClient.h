// One attempt to hand a message to an SMTP server: libcurl connects, greets,
// upgrades with STARTTLS and authenticates; the envelope, the data and the
// goodbye are then spoken over that connection step by step, so that each
// refusal is known by its step and nothing is said after one.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quelvano {

struct TSmtpSettings {
    std::string Host;
    std::string Port;  // "25" when blank
    std::string UserName;
    std::string Password;
    bool UseTls = false;  // TLS from the first byte (otherwise STARTTLS when offered)
    std::string CaFile;   // certificates to trust instead of the system's
    long ConnectTimeoutSeconds = 15;
    long TotalTimeoutSeconds = 60;  // the whole dialogue
};

enum class TSmtpStep {
    Login,           // connection, greeting, EHLO/HELO, STARTTLS, authentication
    Authentication,  // a password is set but the server took no login
    Sender,          // MAIL FROM
    Recipient,       // RCPT TO of a "To" address
    CopyRecipient,   // RCPT TO of a "Cc" address
    Data,            // DATA and the message
};

struct TSmtpAttempt {
    std::optional<TSmtpStep> FailedStep;  // empty when the message was accepted
    int OsErrno = 0;                      // of a failed login
    std::string ClientError;              // the client's words for a failed login
    std::string LastReply;                // the server's last reply (never a credential)
    int QuitReply = 0;                    // code of the reply to QUIT, 0 when none came
};

// Sends message (lines ended by line feeds or CR LF) from sender to the
// recipients.
TSmtpAttempt SendBySmtp(const TSmtpSettings& settings, const std::string& sender,
                        const std::vector<std::string>& recipients,
                        const std::vector<std::string>& copyRecipients, const std::string& message);

// "x.y.z" of a reply in words (RFC 3463), for instance "5.7.8 permanent failure:
// security or policy status"; the reply code's class when there is none.
std::string EnhancedStatusDescription(const std::string& reply);

}  // namespace quelvano

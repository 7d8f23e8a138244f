// One e-mail message of the program: composed, tried through an SMTP server,
// and otherwise saved as an .eml file that the user's mail program opens.
#pragma once

#include <string>
#include <vector>

#include "SmtpClient.h"

namespace quelvano {

class MyMailObject {
public:
    std::vector<std::string> BodyLines;
    std::string Message;  // the composed text
    TSmtpAttempt Smtp;    // what the last sending attempt saw
    std::string UserName;
    std::string Password;
    std::string Host;
    std::string Port = "25";
    std::string SenderName;
    std::string SenderAddress;
    std::string ReplyTo;
    std::string Subject;
    std::string MultipartSubtype;
    bool UseTls = false;
    std::vector<std::string> ExtraBodyLines;
    std::vector<std::string> Recipients;
    std::vector<std::string> CopyRecipients;
    std::vector<std::string> Attachments;
    std::string LastError;
    // Beyond the account: the certificates to trust (a server with its own
    // authority) and the time limits of one attempt.
    std::string CaFile;
    long ConnectTimeoutSeconds = 15;
    long TotalTimeoutSeconds = 60;

    void AddRecipient(const std::string& address);
    // A path that names no file shows message 7 and is left out.
    void AddAttachment(const std::string& path);
    void AddBodyText(const std::string& text);
    // The developer's own account from the installation settings; none when
    // the settings file could be read by others (its password was ignored).
    void ApplyDeveloperAccount();
    void ComposeMessage();
    // One attempt; true when the server accepted the message.
    bool SendMessage();
    // Sent cleanly, or (with openFile) saved as a message file and opened.
    bool SendOrOpenMessageFile(bool openFile);
    // Writes the composed message to fileName (a new name in the temporary
    // directory when empty) and opens it with openFile; returns the path.
    // A file that cannot be written throws std::system_error and leaves
    // nothing behind (nor does SendOrOpenMessageFile, which calls it).
    std::string SaveMessageFile(const std::string& fileName, bool openFile);
};

// Removes the messages saved for the mail program (this program's ".eml"
// files in the temporary folder, this user's) once they are a day old.
void RemoveOldMessageFiles();

// Tries to send a message and otherwise opens it in the user's mail program;
// does nothing in repository mode. True when an SMTP server took it.
bool SendAutomaticEmail(const std::vector<std::string>& recipients, const std::string& subject,
                        const std::string& body, const std::vector<std::string>& attachments,
                        bool showErrors, const std::string& senderAddress = "",
                        const std::string& senderName = "");

}  // namespace quelvano

/*
 * Turns the fields of a mail object into message text, tries it once over SMTP and, when that does
 * not end cleanly, can write the text to an .eml file for the desktop's mail program.
 * SendAutomaticEmail fills an object and calls SendOrOpenMessageFile, which goes through
 * SendMessage and then, if needed, SaveMessageFile. Both compose the text afresh, so the fields
 * must be set before either call. The outcome of an attempt stays in Smtp and LastError.
 * RemoveOldMessageFiles later deletes saved files from the temporary directory.
 */
#include "MyMailObject.h"

#include <sys/stat.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "DesktopActions.h"
#include "FileWriting.h"
#include "FormUtilities.h"
#include "InstallationSettings.h"
#include "KetivoMessaggi.h"
#include "MailMessage.h"
#include "QtText.h"
#include "StartupValues.h"
#include "TempFileNames.h"

namespace quelvano {

namespace {

constexpr char kAutomaticEmailFailed[] = "Invio automatico email fallito";

// The extra lines are joined to a copy of the body, so composing twice, once to send and once to
// save, does not add them twice.
TMailContent ContentOf(const MyMailObject& mail) {
    TMailContent content;
    content.BodyLines = mail.BodyLines;
    content.BodyLines.insert(content.BodyLines.end(), mail.ExtraBodyLines.begin(),
                             mail.ExtraBodyLines.end());
    content.SenderName = mail.SenderName;
    content.SenderAddress = mail.SenderAddress;
    content.ReplyTo = mail.ReplyTo;
    content.Subject = mail.Subject;
    content.MultipartSubtype = mail.MultipartSubtype;
    content.Recipients = mail.Recipients;
    content.CopyRecipients = mail.CopyRecipients;
    content.Attachments = mail.Attachments;
    content.ReceiptRequests = DeveloperMode();
    return content;
}

// With an OsErrno of 0 the system has no text to give, so the line reads "0: " followed by the
// client's own error.
std::string LoginFailure(const TSmtpAttempt& attempt) {
    std::string text(1, '\n');
    text.append(std::to_string(attempt.OsErrno)).append(": ");
    text.append(attempt.OsErrno != 0 ? std::strerror(attempt.OsErrno) : attempt.ClientError);
    text.append("\n\nSMTP ERROR: Login:").append(EnhancedStatusDescription(attempt.LastReply));
    if (DeveloperMode()) {
        text += "\n" + attempt.LastReply;
    }
    return text;
}

// Login gets its text from LoginFailure; here it only shares the general text with Data, which
// also serves as the fallback after the switch.
const char* StepError(TSmtpStep step) {
    switch (step) {
        case TSmtpStep::Authentication:
            return "Errore nell'\"AuthDone\"";
        case TSmtpStep::Sender:
            return "Manca il mittente";
        case TSmtpStep::Recipient:
            return "Manca il destinatario";
        case TSmtpStep::CopyRecipient:
            return "Errore nell'aggiunta degli indirizzi CC";
        case TSmtpStep::Data:
        case TSmtpStep::Login:
            break;
    }
    return "Errore nell'aggiunta degli Allegati e/o invio dell'e-mail";
}

}  // namespace

void MyMailObject::AddRecipient(const std::string& address) {
    Recipients.push_back(address);
}

void MyMailObject::AddAttachment(const std::string& path) {
    struct stat st;
    // stat follows symbolic links, so a link to a regular file is accepted, while a directory or a
    // missing path is refused.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        Attachments.push_back(path);
    } else {
        ShowStandardMessage(7, Q(path));
    }
}

void MyMailObject::AddBodyText(const std::string& text) {
    BodyLines.push_back(text);
}

void MyMailObject::ApplyDeveloperAccount() {
    const TInstallationSettings& settings = InstallationSettings();
    // Returns before any field changes: a fresh object keeps port "25" and no TLS.
    if (!settings.SecretsWithheld.empty()) {
        std::cerr << ProgramName() << ": account di posta non usato: " << settings.SecretsWithheld
                  << '\n';
        return;
    }
    UserName = settings.Text("smtp_user");
    Password = settings.Text("smtp_password");
    // 465 is the standard port for mail over TLS from the first byte, so it goes together with
    // UseTls.
    Port = "465";
    Host = settings.Text("smtp_server");
    UseTls = true;
}

void MyMailObject::ComposeMessage() {
    Message = ComposeMailText(ContentOf(*this));
}

bool MyMailObject::SendMessage() {
    // SendOrOpenMessageFile reads an empty LastError as a clean send, so the text of an earlier
    // attempt must not survive.
    LastError.clear();
    TSmtpSettings settings;
    settings.Host = Host;
    settings.Port = Port;
    settings.UserName = UserName;
    settings.Password = Password;
    settings.UseTls = UseTls;
    settings.CaFile = CaFile;
    settings.ConnectTimeoutSeconds = ConnectTimeoutSeconds;
    settings.TotalTimeoutSeconds = TotalTimeoutSeconds;
    ComposeMessage();
    Smtp = SendBySmtp(settings, SenderAddress, Recipients, CopyRecipients, Message);
    bool accepted = false;
    // An empty FailedStep means that no step failed; it compares unequal to Login and reaches the
    // last branch.
    if (Smtp.FailedStep == TSmtpStep::Login) {
        LastError = LoginFailure(Smtp);
    } else if (Smtp.FailedStep) {
        LastError.assign(1, '\n').append(StepError(*Smtp.FailedStep));
    } else {
        accepted = true;
        // 221 is the SMTP reply to QUIT. The message has been accepted by then, so another reply
        // fills LastError but the result stays true.
        if (Smtp.QuitReply != 221) {
            LastError = "\nSMTP ERROR: Logout:" + EnhancedStatusDescription(Smtp.LastReply);
        }
    }
    ProcessPendingEvents();
    return accepted;
}

bool MyMailObject::SendOrOpenMessageFile(bool openFile) {
    if (SendMessage() && LastError.empty()) {
        return true;
    }
    if (openFile) {
        SaveMessageFile("", true);
    }
    // False even when the file was written and opened: the result tells only about the sending.
    return false;
}

std::string MyMailObject::SaveMessageFile(const std::string& fileName, bool openFile) {
    const std::string path = fileName.empty() ? UniqueTempFileName("", "", ".eml") : fileName;
    ComposeMessage();
    // Only its owner reads it, in the shared temporary folder.
    ReplaceFileAtomically(path, Message, TFileWriteOptions{0600, true});
    // Reached only once the file is complete, since a failed write throws first.
    if (openFile) {
        OpenWithDesktopForUser(path);
    }
    return path;
}

void RemoveOldMessageFiles() {
    const std::string prefix = ProgramName();
    const auto dayAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    std::error_code error;
    // Given an error code, a directory that cannot be opened yields the end iterator, so the loop
    // runs zero times instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(TempDirectory(), error)) {
        const std::string name = entry.path().filename().string();
        struct stat st {};
        // The tests run in this order because st holds data only after lstat succeeds. lstat does
        // not follow links, so a symbolic link is no regular file here and is skipped.
        if (name.rfind(prefix, 0) != 0 || entry.path().extension() != ".eml" ||
            ::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::getuid()) {
            continue;
        }
        std::error_code ignored;
        // On failure last_write_time returns the smallest time, which would pass as old; the
        // second test keeps such a file. A file written 25 hours ago goes, one of 23 hours stays.
        if (entry.last_write_time(ignored) < dayAgo && !ignored) {
            std::filesystem::remove(entry.path(), ignored);
        }
    }
}

bool SendAutomaticEmail(const std::vector<std::string>& recipients, const std::string& subject,
                        const std::string& body, const std::vector<std::string>& attachments,
                        bool showErrors, const std::string& senderAddress,
                        const std::string& senderName) {
    if (RepositoryMode()) {
        return false;
    }
    MyMailObject mail;
    if (DeveloperMode()) {
        mail.ApplyDeveloperAccount();
    }
    mail.CaFile = InstallationSettings().Text("smtp_ca_file");
    mail.Subject = subject;
    mail.AddBodyText(body);
    if (!senderName.empty()) {
        mail.SenderName = senderName;
    }
    if (!senderAddress.empty()) {
        mail.SenderAddress = senderAddress;
    }
    for (const std::string& recipient : recipients) {
        mail.AddRecipient(recipient);
    }
    // AddAttachment shows its message for a bad path whatever showErrors says, and the mail goes
    // on without that file.
    for (const std::string& attachment : attachments) {
        mail.AddAttachment(attachment);
    }
    try {
        if (mail.SendOrOpenMessageFile(true)) {
            return true;
        }
    } catch (const std::system_error& e) {
        // Neither sent nor written (a full disk): said whatever showErrors
        // asks, since nothing else would tell the user.
        ReportUnexpectedError(QStringLiteral("Impossibile scrivere il messaggio: ") + Q(e.what()));
        return false;
    }
    // Reached when the message was not sent cleanly but its file was written; showErrors governs
    // this message alone.
    if (showErrors) {
        ShowStandardMessage(0, QString::fromUtf8(kAutomaticEmailFailed));
    }
    return false;
}

}  // namespace quelvano

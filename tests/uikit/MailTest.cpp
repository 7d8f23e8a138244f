/*
 * Follows a mail from composing through SMTP delivery to the fallback, where an undelivered
 * message is saved as an .eml file and handed to the mail program. Delivery tests talk to a local
 * SmtpTestServer and then compare its envelope, its command log and the message as ParseMail reads
 * it. Fallback tests look for the saved file in the fixture's directory and for the recorded start
 * of the opener. Start-up values and installation settings are global to the program, so the
 * fixture replaces them before each test and puts them back afterwards.
 */
#include "MyMailObject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FullDisk.h"
#include "InstallationSettings.h"
#include "MailParsing.h"
#include "RecordingOpener.h"
#include "ScriptedDialogs.h"
#include "SmtpTestServer.h"
#include "StartupValues.h"
#include "TestDir.h"

namespace quelvano {
namespace {

using test::ParseMail;
using test::SmtpTestServer;

// The refusal test searches error texts for this, so it must not be something that could occur in
// them by chance.
constexpr char kPassword[] = "Pw-3x!mP9q";

// Messages go to a temporary directory of the test's own, with the program's
// start-up values put back afterwards.
class Mail : public testing::Test {
protected:
    // Both modes are forced off because they change the outcome: developer mode adds receipt
    // headers, and repository mode stops sending and saving altogether. The old values are copied
    // before anything is changed, so that TearDown can restore them.
    void SetUp() override {
        saved_ = StartupValues();
        TStartupValues values = saved_;
        values.TempDirectory = temp_.Root() + "/";
        values.DeveloperMode = false;
        values.RepositoryMode = false;
        SetStartupValues(values);
    }
    // Runs even after a failed ASSERT in the test body, so a broken test does not pass its
    // temporary directory or its mail account on to the next one.
    void TearDown() override {
        SetStartupValues(saved_);
        SetInstallationSettings(TInstallationSettings());
    }
    // Changes a copy of the current values, which keeps the temporary directory that SetUp chose.
    void SetDeveloperMode(bool on) {
        TStartupValues values = StartupValues();
        values.DeveloperMode = on;
        SetStartupValues(values);
    }
    // Looks at the top level only. The directory is listed in no particular order, so callers
    // first check the number of files and then use files[0].
    std::vector<std::string> MessageFiles() const {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(temp_.Root())) {
            if (entry.path().extension() == ".eml") {
                files.push_back(entry.path().string());
            }
        }
        return files;
    }
    static std::string Read(const std::string& path) {
        // Binary, so that the bytes and line ends arrive as they were saved.
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // A message for the server, trusting its certificate, with short limits.
    static MyMailObject ForServer(const SmtpTestServer& server, bool implicitTls = false) {
        MyMailObject mail;
        mail.Host = "127.0.0.1";
        mail.Port = std::to_string(server.Port);
        mail.CaFile = server.CertFile;
        mail.UseTls = implicitTls;
        // Short limits let the test with a silent server end within seconds.
        mail.ConnectTimeoutSeconds = 2;
        mail.TotalTimeoutSeconds = 3;
        mail.SenderAddress = "quelvano@example.org";
        mail.Subject = "Elenco documenti è";
        // The second line starts with a dot, which SMTP treats specially: the client has to double
        // it and the server removes the extra one. A mistake on the way would show in the received
        // body.
        mail.AddBodyText("/docs/a.odt - Errore\n.riga che inizia con un punto\n");
        // The spaces around the address must be gone from the header and the envelope.
        mail.AddRecipient(" anna@example.org ");
        return mail;
    }

    test::TestDir temp_;
    test::ScriptedDialogs dialogs_;
    TStartupValues saved_;
};

TEST_F(Mail, ComposesTheSameMessageEveryTime) {
    // The length of 8 is given because the content holds a zero byte, where a plain C string would
    // end. With 0xff, a dot and both kinds of line end, it has what a transfer as text would
    // spoil.
    const std::string attachment = temp_.File("dati grezzi.bin", std::string("a\0b\xff\n.\r\n", 8));
    MyMailObject mail;
    mail.Subject = "Elenco documenti che non sono riuscito ad aprire è";
    mail.AddBodyText("riga 1\nriga è\n");
    mail.AddRecipient(" anna@example.org ");
    mail.CopyRecipients = {"bruno@example.org"};
    mail.AddAttachment(attachment);
    // A missing file is reported in a box at once and left out: the message below has one
    // attachment, not two.
    mail.AddAttachment(temp_.Path("manca.txt"));
    ASSERT_EQ(dialogs_.Boxes.size(), 1u);
    EXPECT_EQ(dialogs_.Boxes[0].Number, 7);
    EXPECT_TRUE(dialogs_.Boxes[0].Text.contains(QString::fromStdString(temp_.Path("manca.txt"))));

    mail.ComposeMessage();
    const std::string first = mail.Message;
    // Composing again must build the message anew rather than add to the first one.
    mail.ComposeMessage();
    EXPECT_EQ(mail.Message, first);

    const test::ParsedMail parsed = ParseMail(mail.Message);
    EXPECT_EQ(parsed.Subject, mail.Subject);
    // With neither name nor address, the header is still written, with an empty address between
    // the brackets.
    EXPECT_EQ(parsed.From, "  <>");
    EXPECT_EQ(parsed.To, "anna@example.org");
    EXPECT_EQ(parsed.Cc, "bruno@example.org");
    // The composed body ends with one line end more than the text that was added.
    EXPECT_EQ(parsed.Body, "riga 1\nriga è\n\n");
    ASSERT_EQ(parsed.Attachments.size(), 1u);
    EXPECT_EQ(parsed.Attachments[0].first, "dati grezzi.bin");
    EXPECT_EQ(parsed.Attachments[0].second, std::string("a\0b\xff\n.\r\n", 8));
    EXPECT_NE(mail.Message.find("Content-Transfer-Encoding: base64"), std::string::npos);
    EXPECT_EQ(parsed.Header("Disposition-Notification-To"), "(none)");
    EXPECT_EQ(parsed.Header("Reply-To"), "(none)");
}

TEST_F(Mail, TheDeveloperAsksForReadReceiptsOnce) {
    SetDeveloperMode(true);
    MyMailObject mail;
    mail.SenderAddress = "dev@example.org";
    mail.ComposeMessage();
    // Composed twice on purpose: receipt headers that were added to a list on each call would
    // appear two times.
    mail.ComposeMessage();
    const test::ParsedMail parsed = ParseMail(mail.Message);
    EXPECT_EQ(parsed.Header("Disposition-Notification-To"), " dev@example.org");
    EXPECT_EQ(parsed.Header("Read-Receipt-To"), " dev@example.org");
    EXPECT_EQ(parsed.ReplyTo, "dev@example.org");
    // The first and the last occurrence are at the same place, so there is just one.
    EXPECT_EQ(mail.Message.find("Read-Receipt-To"), mail.Message.rfind("Read-Receipt-To"));

    // With no sender the headers are empty, each on a line of its own.
    mail.SenderAddress.clear();
    mail.ComposeMessage();
    EXPECT_NE(mail.Message.find("\nDisposition-Notification-To: \nRead-Receipt-To: \n"),
              std::string::npos)
        << mail.Message;
}

TEST_F(Mail, TheDeveloperAccountOnlyFromAPrivateSettingsFile) {
    const std::string conf = temp_.File(
        "quelvano.conf", std::string("smtp_server = smtp.example.org\nsmtp_user = dev\n") +
                             "smtp_password = " + kPassword + "\n");
    // The same file is loaded under two permissions. With 0600 only its owner can read it and the
    // account is used; with 0644 others can read it too, and the mail keeps its defaults: no host,
    // port 25, no TLS.
    for (const auto& [mode, used] : {std::pair{0600, true}, {0644, false}}) {
        ::chmod(conf.c_str(), static_cast<mode_t>(mode));
        // A new object each time, so that nothing loaded under 0600 is still there under 0644.
        TInstallationSettings settings;
        settings.LoadFile(conf);
        SetInstallationSettings(settings);
        MyMailObject mail;
        mail.ApplyDeveloperAccount();
        EXPECT_EQ(mail.Host, used ? "smtp.example.org" : "");
        EXPECT_EQ(mail.UserName, used ? "dev" : "");
        EXPECT_EQ(mail.Password, used ? kPassword : "");
        // The file names no port: 465 and TLS come with the account.
        EXPECT_EQ(mail.Port, used ? "465" : "25");
        EXPECT_EQ(mail.UseTls, used);
    }
}

// Each server, and what the attempt must find.
TEST_F(Mail, DeliversThroughAnEncryptedAuthenticatedConnection) {
    // With "starttls" the connection begins in plain text and is then upgraded; with "implicit" it
    // is encrypted from the start. Both must give the same envelope and message.
    for (const char* tls : {"starttls", "implicit"}) {
        SCOPED_TRACE(tls);
        SmtpTestServer server({.Tls = tls, .User = "anna", .Password = kPassword});
        MyMailObject mail = ForServer(server, std::string(tls) == "implicit");
        mail.UserName = "anna";
        mail.Password = kPassword;
        mail.Attachments = {temp_.File("allegato.txt", "contenuto\n")};
        ASSERT_TRUE(mail.SendMessage()) << mail.LastError;
        EXPECT_EQ(mail.LastError, "");
        ASSERT_TRUE(server.Received());
        EXPECT_EQ(server.Envelope(),
                  "from quelvano@example.org\nto anna@example.org\ntls yes\nauth yes\n");
        const test::ParsedMail received = ParseMail(server.Message());
        EXPECT_EQ(received.Subject, "Elenco documenti è");
        EXPECT_EQ(received.Body, "/docs/a.odt - Errore\n.riga che inizia con un punto\n\n");
        ASSERT_EQ(received.Attachments.size(), 1u);
        EXPECT_EQ(received.Attachments[0].second, "contenuto\n");
        const std::string commands = server.Commands();
        EXPECT_NE(commands.find("MAIL FROM:<quelvano@example.org> SIZE="), std::string::npos);
        // "DATA" and "QUIT" with their line ends are 10 characters: after the message, nothing but
        // the goodbye follows.
        EXPECT_EQ(commands.substr(commands.size() - 10), "DATA\nQUIT\n");
    }
}

// Each case has the server or the login data fail at a different step, and the last command heard
// shows where the attempt stopped. Without STARTTLS, for instance, it stops after EHLO, so the
// password is never sent in plain text.
TEST_F(Mail, EachRefusalEndsTheAttemptWithItsOwnErrorAndNoGoodbye) {
    struct Case {
        const char* Name;
        SmtpTestServer::Options Server;
        std::string User, Password, CopyTo;
        std::string Error;        // what LastError holds
        const char* LastCommand;  // the last thing the server heard
    };
    // The sender case looks only for "SIZE=", since the number after it depends on the message. In
    // the copy case the main recipient is not refused, yet the whole attempt fails: there is no
    // partial delivery.
    const std::vector<Case> cases = {
        {"wrong password",
         {.Tls = "starttls", .User = "anna", .Password = kPassword},
         "anna",
         "sbagliata-1",
         "",
         "SMTP ERROR: Login:",
         "AUTH PLAIN\n"},
        {"no STARTTLS for a login",
         {.User = "anna", .Password = kPassword},
         "anna",
         kPassword,
         "",
         "SMTP ERROR: Login:",
         "EHLO\n"},
        {"password without login", {}, "", kPassword, "", "\nErrore nell'\"AuthDone\"", "EHLO\n"},
        {"sender", {.RefuseSender = true}, "", "", "", "\nManca il mittente", "SIZE="},
        {"recipient",
         {.RefusedRecipients = {"anna@example.org"}},
         "",
         "",
         "",
         "\nManca il destinatario",
         "RCPT TO:<anna@example.org>\n"},
        {"copy recipient",
         {.RefusedRecipients = {"cc@example.org"}},
         "",
         "",
         "cc@example.org",
         "\nErrore nell'aggiunta degli indirizzi CC",
         "RCPT TO:<cc@example.org>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SmtpTestServer server(c.Server);
        MyMailObject mail = ForServer(server);
        mail.UserName = c.User;
        mail.Password = c.Password;
        if (!c.CopyTo.empty()) {
            mail.CopyRecipients = {c.CopyTo};
        }
        EXPECT_FALSE(mail.SendMessage());
        EXPECT_NE(mail.LastError.find(c.Error), std::string::npos) << mail.LastError;
        // Neither the right password nor the wrong one may appear in the error text.
        EXPECT_EQ(mail.LastError.find(kPassword), std::string::npos);
        EXPECT_EQ(mail.LastError.find("sbagliata"), std::string::npos);
        EXPECT_FALSE(server.Received());
        const std::string commands = server.Commands();
        EXPECT_EQ(commands.find("QUIT"), std::string::npos) << commands;
        EXPECT_EQ(commands.find("DATA"), std::string::npos) << commands;
        // Takes the last line. The search starts before the final line end: in "EHLO\nAUTH
        // PLAIN\n", 16 characters long, it starts at 14 and finds the line end at 4, so the line
        // begins at 5. With a single line nothing is found, and npos + 1 wraps to 0, which gives
        // the whole text.
        const std::string last = commands.substr(commands.rfind('\n', commands.size() - 2) + 1);
        EXPECT_NE(last.find(c.LastCommand), std::string::npos) << commands;
    }
}

TEST_F(Mail, ASilentServerRunsOutOfTime) {
    SmtpTestServer server({.Silent = true});
    MyMailObject mail = ForServer(server);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(mail.SendMessage());
    // The mail's own limits are 2 and 3 seconds; 20 leaves room for a slow machine and still shows
    // that the wait was cut off.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_NE(mail.LastError.find("SMTP ERROR: Login:"), std::string::npos);
}

TEST_F(Mail, AnUnsentMessageIsSavedAndOpenedInTheMailProgram) {
    struct Case {
        const char* Name;
        int QuitCode;  // 0: no server at all
        bool Delivered;
    };
    for (const Case& c : {Case{"no server", 0, false}, Case{"goodbye refused", 421, true}}) {
        SCOPED_TRACE(c.Name);
        test::RecordingOpener opener;
        // Optional because only one case has a server, and because it must live until its results
        // are checked.
        std::optional<SmtpTestServer> server;
        MyMailObject mail;
        if (c.QuitCode != 0) {
            server.emplace(SmtpTestServer::Options{.QuitCode = c.QuitCode});
            mail = ForServer(*server);
        }
        mail.Subject = "Oggetto";
        // With the goodbye refused, the server already holds the message, yet the call returns
        // false and saves the file just as it does with no server.
        EXPECT_FALSE(mail.SendOrOpenMessageFile(true));
        if (server) {
            EXPECT_TRUE(server->Received());
            EXPECT_NE(mail.LastError.find("SMTP ERROR: Logout:"), std::string::npos);
        }
        const std::vector<std::string> files = MessageFiles();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(opener.TakeStart(), "xdg-open\n[" + files[0] + "]\n");
        EXPECT_EQ(ParseMail(Read(files[0])).Subject, "Oggetto");
        // Only its owner reads it in the shared temporary folder.
        EXPECT_EQ(std::filesystem::status(files[0]).permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        // Removed so that the next case finds only its own file.
        std::filesystem::remove(files[0]);
    }
}

// The messages saved for the mail program are removed at a later start once
// they are a day old; other files of the temporary folder stay.
TEST_F(Mail, OldMessageFilesAreRemoved) {
    const auto make = [&](const std::string& name, int hoursOld) {
        const std::string path = temp_.File(name, "x");
        const auto when =
            std::filesystem::file_time_type::clock::now() - std::chrono::hours(hoursOld);
        // Set after the file is written, since writing sets the time to now.
        std::filesystem::last_write_time(path, when);
        return path;
    };
    // Only this file meets all the conditions. Each of the others misses one: "recent" is 2 hours
    // old, "other" does not start with the program's name, and "notMail" is not an .eml file.
    const std::string old = make(ProgramName() + "_20261201_101010.eml", 30);
    const std::string recent = make(ProgramName() + "_20261216_101010.eml", 2);
    const std::string other = make("altro_20261201_101010.eml", 30);
    const std::string notMail = make(ProgramName() + "_20261201_101010.txt", 30);
    RemoveOldMessageFiles();
    EXPECT_FALSE(std::filesystem::exists(old));
    EXPECT_TRUE(std::filesystem::exists(recent));
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_TRUE(std::filesystem::exists(notMail));
}

TEST_F(Mail, TheListWindowMessageWithNoServerOpensAsAFile) {
    test::RecordingOpener opener;
    EXPECT_FALSE(SendAutomaticEmail({}, "Elenco documenti che non sono riuscito ad aprire",
                                    "/a.pdf - Errore\n/b.odt - Errore\n", {}, false));
    const std::vector<std::string> files = MessageFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::string name = std::filesystem::path(files[0]).filename().string();
    EXPECT_EQ(name.rfind(ProgramName() + "20", 0), 0u) << name;  // name + yyyy_mm_dd_...
    // 23 characters of date and time, then 4 for ".eml".
    EXPECT_EQ(name.size(), ProgramName().size() + 23 + 4) << name;
    EXPECT_EQ(opener.TakeStart(), "xdg-open\n[" + files[0] + "]\n");
    const test::ParsedMail parsed = ParseMail(Read(files[0]));
    EXPECT_EQ(parsed.Subject, "Elenco documenti che non sono riuscito ad aprire");
    EXPECT_EQ(parsed.Body, "/a.pdf - Errore\n/b.odt - Errore\n\n");
    EXPECT_EQ(parsed.From, "  <>");
    // With no recipients the header is left out, not written empty.
    EXPECT_EQ(parsed.Header("To"), "(none)");
    EXPECT_TRUE(dialogs_.Boxes.empty());

    // Told to speak, it says that sending failed.
    EXPECT_FALSE(SendAutomaticEmail({"contatto@example.org"}, "prog", "", {}, true));
    ASSERT_EQ(dialogs_.Boxes.size(), 1u);
    EXPECT_EQ(dialogs_.Boxes[0].Number, 0);
    EXPECT_TRUE(dialogs_.Boxes[0].Text.contains(QStringLiteral("Invio automatico email fallito")));
    opener.TakeStart();
}

TEST_F(Mail, AMessageFileThatCannotBeWrittenIsSaidAndLeavesNothing) {
    test::FullDisk disk(temp_.Path("disco"));
    if (!disk.Available()) {
        GTEST_SKIP() << "a small file system needs root to be mounted";
    }
    TStartupValues values = StartupValues();
    values.TempDirectory = disk.Root() + "/";
    SetStartupValues(values);
    // Filled only after the directory has been set up, so that it is the writing of the message
    // that fails.
    disk.Fill();
    test::RecordingOpener opener;
    // Even when failures are not to be shown: nothing else would tell.
    EXPECT_FALSE(SendAutomaticEmail({}, "Elenco", std::string(20000, 'x'), {}, false));
    ASSERT_EQ(dialogs_.Boxes.size(), 1u);
    EXPECT_TRUE(dialogs_.Boxes[0].Text.startsWith("Impossibile scrivere il messaggio: "))
        << dialogs_.Boxes[0].Text.toStdString();
    EXPECT_TRUE(disk.Names().empty());  // and so nothing was opened
}

TEST_F(Mail, RepositoryModeSendsNothing) {
    TStartupValues values = StartupValues();
    values.RepositoryMode = true;
    SetStartupValues(values);
    test::RecordingOpener opener;
    // The last argument asks for failures to be shown, but this mode comes first: no file, no box
    // and no mail program.
    EXPECT_FALSE(SendAutomaticEmail({}, "Oggetto", "testo", {}, true));
    EXPECT_TRUE(MessageFiles().empty());
    EXPECT_TRUE(dialogs_.Boxes.empty());
    EXPECT_FALSE(opener.Started());
}

}  // namespace
}  // namespace quelvano

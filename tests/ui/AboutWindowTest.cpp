// The About window, the update check through it, the donation button, the
// first start, and the help and script entries of the main window's menus.
#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include <sys/stat.h>

#include <ctime>
#include <fstream>

#include "FormUtilities.h"
#include "GestPayPal_Unit.h"
#include "HttpTestServer.h"
#include "InstallationSettings.h"
#include "KetivoFormAbout.h"
#include "KetivoHtml.h"
#include "MainWindowFixture.h"
#include "QtText.h"
#include "NautilusScript.h"
#include "RecordingOpener.h"
#include "StartupValues.h"

namespace quelvano {
namespace {

using test::HttpTestServer;
using test::RecordingOpener;
using test::ScriptedDialogs;
using test::TestDir;

// Installation settings for one test, put back to the defaults afterwards.
class SettingsFor {
public:
    // Parses into a fresh settings object, so keys the text does not name keep their defaults. A
    // test that wants a default gone has to name the key with an empty value, as in "contact_email
    // =".
    explicit SettingsFor(const std::string& text) {
        TInstallationSettings settings;
        settings.Parse(text);
        SetInstallationSettings(settings);
    }
    // Puts back the built-in defaults, not whatever was set before. One object per scope is
    // therefore the rule: after an inner one ends, the outer one's text would no longer be in
    // force.
    ~SettingsFor() { SetInstallationSettings(TInstallationSettings()); }
};

// Sets the credit line and all the addresses that decide which parts of the window appear. The
// update address only has to be present for its link to show: no test using this text clicks that
// link.
constexpr const char* kAllAddresses =
    "credit_line = di Mario Rossi\n"
    "contact_email = autore@example.org\n"
    "download_page_url = https://example.org/quelvano/\n"
    "update_folder_url = http://127.0.0.1:1/\n"
    "donation_page_url = https://example.org/dona\n";

// Shows the About window through the seam and hands it to check while it is "open".
void WithAboutWindow(ScriptedDialogs& dialogs, const std::function<void(TFormAbout&)>& check) {
    // The caller's checks run inside the callback, so a window that never opened would let them
    // all be skipped in silence. This flag turns that into a failure.
    bool seen = false;
    dialogs.OnModal = [&](QDialog& dialog) {
        auto* about = qobject_cast<TFormAbout*>(&dialog);
        // An ASSERT in the callback returns from the callback only. The flag is then still false,
        // so the check at the end of the function fails as well.
        ASSERT_NE(about, nullptr);
        about->show();  // the first activation fills it
        seen = true;
        check(*about);
        about->hide();
    };
    // The callback above runs within this call, in place of a real modal loop, so a window that
    // waits for the user cannot block the tests.
    ShowAboutWindow(QStringLiteral("quelvano"), QLatin1String(kProgramVersion));
    // The callback holds references to locals of this function and to check, so it must not stay
    // installed after the return.
    dialogs.OnModal = nullptr;
    EXPECT_TRUE(seen);
}

// The window's visible parts follow one another from top to bottom, none
// over another and none further than a line below the one before it; the OK
// button ends the window.
void ExpectStackedWithoutHoles(const TFormAbout& about) {
    // Collects the rectangles of the visible parts in the window's own coordinates. Children of
    // Shape1 have positions relative to it, hence mapTo. Shape1 itself is left out, because as
    // their container it would overlap every part it holds.
    std::vector<QRect> shown;
    for (QWidget* part : about.findChildren<QWidget*>()) {
        const bool stacked = part->parentWidget() == &about ||
                             part->parentWidget()->objectName() == QLatin1String("Shape1");
        if (stacked && part->isVisible() && part->objectName() != QLatin1String("Shape1")) {
            shown.push_back(QRect(part->mapTo(&about, QPoint(0, 0)), part->size()));
        }
    }
    // findChildren gives no order by position, and the loop below compares neighbours, so the
    // parts are first sorted by their top edge.
    std::sort(shown.begin(), shown.end(),
              [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
    ASSERT_FALSE(shown.empty());
    for (std::size_t i = 1; i < shown.size(); ++i) {
        // QRect::bottom() is the last row inside the rectangle, top + height - 1. A part at 10
        // with height 20 ends at 29, so the next one may start from 30 (touching it) to 69 (a gap
        // of 40 by this measure).
        EXPECT_GT(shown[i].top(), shown[i - 1].bottom()) << i;
        EXPECT_LE(shown[i].top() - shown[i - 1].bottom(), 40) << i;
    }
    const QRect ok(about.BitBtn1->mapTo(&about, QPoint(0, 0)), about.BitBtn1->size());
    EXPECT_EQ(shown.back(), ok);
    // At least 1 means that the button's last row is still inside the window; at most 30 means
    // that the window was shrunk to its contents and has no empty strip below them.
    EXPECT_GT(about.height() - ok.bottom(), 0);
    EXPECT_LE(about.height() - ok.bottom(), 30);
}

// The point is in the widget's own coordinates. The click is handled before this returns, so what
// a handler does at once can be checked on the next line.
void Click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Moves on by one character after each match, so overlapping matches count too: "aa" occurs twice
// in "aaa".
int Occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// Lets the window handle its events until the condition holds or a minute passes.
bool EventsUntil(const std::function<bool()>& condition) {
    // processEvents returns as soon as no event is waiting, so the short sleep keeps the loop from
    // spinning. The condition is asked once more at the end, so one that becomes true in the last
    // round still counts; it must therefore bear being called repeatedly.
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qSleep(5);
    }
    return condition();
}

TEST(AboutWindow, ShowsTheProgramTheDisclaimerAndTheLinks) {
    const SettingsFor settings(kAllAddresses);
    ScriptedDialogs dialogs;
    WithAboutWindow(dialogs, [&](TFormAbout& about) {
        EXPECT_EQ(about.windowTitle(), QStringLiteral("Informazioni"));
        EXPECT_EQ(about.width(), 635);
        EXPECT_LE(about.height(), 700);  // within a 1366x768 screen's work area
        ExpectStackedWithoutHoles(about);
        EXPECT_EQ(about.LabelNomeVersPgm->text(), QStringLiteral("quelvano - 2.1.0.0"));
        EXPECT_EQ(about.LabelAutore->text(), QStringLiteral("di Mario Rossi"));
        // The integer division has to match the window's own rounding: a part 200 wide belongs at
        // (635 - 200) / 2 = 217.
        for (QWidget* centred : std::initializer_list<QWidget*>{
                 about.LabelNomeVersPgm, about.LabelAutore, about.ImageLogo, about.BitBtn1,
                 about.LabelPayPal, about.FrameGestPayPal1}) {
            SCOPED_TRACE(centred->objectName().toStdString());
            EXPECT_EQ(centred->x(), (635 - centred->width()) / 2);
        }
        EXPECT_FALSE(about.ImageLogo->pixmap().isNull());
        // The text is compared by its structure: nine lines, the second empty, and in the eighth
        // the two spaces after the comma kept as they are.
        const QStringList lines = about.MemoLicenza->toPlainText().split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 9);
        EXPECT_TRUE(lines[1].isEmpty());
        EXPECT_TRUE(lines[7].contains(QStringLiteral("scopo,  ")));
        EXPECT_TRUE(about.MemoLicenza->isReadOnly());
        // With the cursor at the start, the box shows the beginning of the text and is not
        // scrolled to its end.
        EXPECT_EQ(about.MemoLicenza->textCursor().position(), 0);
        EXPECT_EQ(about.Label7->text(),
                  QStringLiteral("Per segnalazione errori, informazioni, richieste:"));
        EXPECT_EQ(about.Label8->text(),
                  QStringLiteral("Per il download di questo ed altri programmi:"));
        EXPECT_EQ(about.LabelLinkVerfAgg->text(), QStringLiteral("Verifica aggiornamenti "));
        EXPECT_EQ(
            about.LabelPayPal->text(),
            QStringLiteral("Ti piace questo programma? Se vuoi, puoi fare una donazione !!!"));
        for (QLabel* link : {about.LabelIndirizzoEmail, about.LabelLink, about.LabelLinkVerfAgg}) {
            EXPECT_TRUE(link->isVisible());
            EXPECT_TRUE(link->font().underline());
            EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
        }
        // Later activations change nothing.
        about.LabelNomeVersPgm->setText(QStringLiteral("x"));
        // The handler runs again by hand after the label was changed. If it filled the window a
        // second time, the "x" would be overwritten.
        about.FormActivate();
        EXPECT_EQ(about.LabelNomeVersPgm->text(), QStringLiteral("x"));

        // Addresses go to the scripted dialogs and no browser starts. They are recorded in the
        // order of the clicks, so the download page comes first and the donation page second.
        Click(about.LabelLink);
        Click(about.FrameGestPayPal1->Image1);
        ASSERT_EQ(dialogs.OpenedAddresses.size(), 2u);
        EXPECT_EQ(dialogs.OpenedAddresses[0], QStringLiteral("https://example.org/quelvano/"));
        EXPECT_EQ(dialogs.OpenedAddresses[1], QStringLiteral("https://example.org/dona"));
    });
}

// What an installation without a settings file shows: the project's page, its
// address and the terms installed with it.
TEST(AboutWindow, TheDefaultsNameTheProjectAndItsTerms) {
    TestDir dir;
    // The file has to exist for the window to offer it: with a licence_file that leads nowhere, a
    // later test expects the title and the link to be hidden.
    dir.File("copyright", "Files: *\n");
    const SettingsFor settings("licence_file = " + dir.Path("copyright") + "\n");
    // The defaults are read from an object of their own, since the installed settings have
    // licence_file replaced by the test's file.
    const TInstallationSettings defaults;
    EXPECT_EQ(defaults.Text("download_page_url"), "https://quelvano.org/");
    EXPECT_EQ(defaults.Text("contact_email"), "team@quelvano.org");
    const std::string licence = defaults.Text("licence_file");  // <prefix>/share/doc/...
    // The prefix depends on where the program is installed, so only the part from "/share/" on is
    // compared: "/usr/share/doc/..." becomes "/share/doc/...".
    EXPECT_EQ(licence.substr(licence.find("/share/")), "/share/doc/quelvano/copyright");
    ScriptedDialogs dialogs;
    WithAboutWindow(dialogs, [&](TFormAbout& about) {
        EXPECT_TRUE(about.LabelLink->isVisible());
        EXPECT_EQ(about.LabelLink->text(), QStringLiteral("https://quelvano.org/"));
        EXPECT_EQ(about.LabelIndirizzoEmail->text(), QStringLiteral("team@quelvano.org"));
        EXPECT_EQ(about.LabelLicenzaTitolo->text(),
                  QStringLiteral("Licenza e condizioni d'uso:"));
        EXPECT_TRUE(about.LabelLicenza->isVisible());
        EXPECT_EQ(about.LabelLicenza->text(), Q(dir.Path("copyright")));
        ExpectStackedWithoutHoles(about);
        Click(about.LabelLicenza);
        ASSERT_EQ(dialogs.OpenedAddresses.size(), 1u);
        // A local path is opened as a file URL, which is why the expected value goes through QUrl
        // and is not the bare path.
        EXPECT_EQ(dialogs.OpenedAddresses[0], QUrl::fromLocalFile(Q(dir.Path("copyright"))).toString());
    });
}

TEST(AboutWindow, TheContactLinkWritesAMessageToTheAuthor) {
    const SettingsFor settings(kAllAddresses);
    ScriptedDialogs dialogs;
    RecordingOpener opener;
    WithAboutWindow(dialogs, [&](TFormAbout& about) { Click(about.LabelIndirizzoEmail); });
    // No server of the developer: the message is opened in the mail program.
    const std::string started = opener.TakeStart();
    // The record has the program's name, then its argument in brackets on the next line. For
    // "xdg-open\n[/tmp/a.eml]\n" the search finds position 8, the path starts at 10 and "]" is at
    // 20, so 20 - 8 - 2 = 10 characters are taken.
    const std::size_t open = started.find("\n[");
    ASSERT_NE(open, std::string::npos) << started;
    const std::string eml = started.substr(open + 2, started.find(']', open) - open - 2);
    std::ifstream in(eml);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("To: autore@example.org"), std::string::npos) << text;
    EXPECT_NE(text.find("Subject: quelvano"), std::string::npos) << text;
    EXPECT_TRUE(dialogs.Boxes.empty());
    // The window leaves the message file behind for the mail program to read. None runs here, so
    // the test deletes the file itself.
    std::remove(eml.c_str());
}

TEST(AboutWindow, AddressesThatAreNotSetHideTheirLinksAndLeaveNoHole) {
    // Only keys with a default need to be emptied here. The credit line, the update folder and the
    // donation page are not named at all, and their parts are expected to be hidden too.
    const SettingsFor settings(
        "contact_email =\ndownload_page_url =\nlicence_file = /nessun/posto/copyright\n");
    ScriptedDialogs dialogs;
    WithAboutWindow(dialogs, [&](TFormAbout& about) {
        for (QWidget* hidden : std::initializer_list<QWidget*>{
                 about.LabelAutore, about.Label7, about.LabelIndirizzoEmail, about.Label8,
                 about.LabelLink, about.LabelLicenzaTitolo, about.LabelLicenza,
                 about.LabelLinkVerfAgg, about.LabelPayPal, about.FrameGestPayPal1}) {
            SCOPED_TRACE(hidden->objectName().toStdString());
            EXPECT_FALSE(hidden->isVisible());
        }
        EXPECT_TRUE(about.BitBtn1->isVisible());
        ExpectStackedWithoutHoles(about);
        EXPECT_LT(about.height(), 500);
        // The picture is hidden and cannot be clicked, so its handler is called directly: without
        // a donation address it must open nothing.
        about.FrameGestPayPal1->Image1Click();
        EXPECT_TRUE(dialogs.OpenedAddresses.empty());
        Click(about.BitBtn1);
        EXPECT_EQ(about.result(), QDialog::Accepted);
    });
}

// The calendar day and a time of it, as an HTTP date in the server's URL.
std::string HttpDateOf(std::time_t when, const char* time) {
    // Takes the day in local time and puts the given time beside it. For 10 May 2024 and
    // "00:00:01" the result is "Mon,%2010%20May%202024%2000:00:01%20GMT". The weekday is always
    // "Mon", so the cases rely on it not being compared with the date.
    std::tm local{};
    localtime_r(&when, &local);
    // HTTP dates use English month names whatever the locale, so they come from a table and not
    // from strftime. tm_mon counts from 0 and indexes it directly.
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    // "%%20" prints a literal "%20", the space as it must be written in a URL.
    std::snprintf(text, sizeof text, "Mon,%%20%02d%%20%s%%20%04d%%20%s%%20GMT", local.tm_mday,
                  months[local.tm_mon], local.tm_year + 1900, time);
    return text;
}

TEST(UpdateCheck, ComparesCalendarDaysWithTheProgramFile) {
    HttpTestServer server;
    struct stat st;
    // The running program's own file gives the date that the site's archive is compared with, so
    // the cases are built around its modification time and hold on whatever day it was built.
    ASSERT_EQ(::stat(ExecutablePath().c_str(), &st), 0);
    // The cases lie on both sides of midnight. For a program file of 10 May at 15:00, the same day
    // at 23:59:59 is about nine hours later and no update, while 11 May at 00:00:01 is hardly
    // later still and is one. A missing archive and an unreadable date each have a message of
    // their own.
    const struct {
        const char* Name;
        std::string Folder;
        const char* Said;
        bool OpensDownloadPage;
    } cases[] = {
        {"same day, later hour", server.Url("/lm/" + HttpDateOf(st.st_mtime, "23:59:59") + "/"),
         "Nessun aggiornamento disponibile", false},
        {"the next day", server.Url("/lm/" + HttpDateOf(st.st_mtime + 86400, "00:00:01") + "/"),
         "Presente un aggiornamento !!!", true},
        {"the day before", server.Url("/lm/" + HttpDateOf(st.st_mtime - 86400, "23:59:59") + "/"),
         "Nessun aggiornamento disponibile", false},
        {"no archive", server.Url("/none/"),
         "Errore nel reperire i dati dal sito, riprovare più tardi", false},
        {"a date that is none", server.Url("/lm/yesterday/"), "data non valida", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const SettingsFor settings("update_folder_url = " + c.Folder +
                                   "\ndownload_page_url = https://example.org/get\n");
        ScriptedDialogs dialogs;
        WithAboutWindow(dialogs, [&](TFormAbout& about) {
            Click(about.LabelLinkVerfAgg);
            // The wait has to happen inside the callback, while the window is open: closing it
            // ends the check, and no box would ever come.
            EXPECT_TRUE(EventsUntil([&] { return !dialogs.Boxes.empty(); }));
            EXPECT_TRUE(about.LabelLinkVerfAgg->isEnabled());
        });
        ASSERT_EQ(dialogs.Boxes.size(), 1u);
        EXPECT_TRUE(dialogs.Boxes[0].Text.contains(QString::fromUtf8(c.Said)))
            << dialogs.Boxes[0].Text.toStdString();
        // Only a found update leads on to the download page; the other answers end with their
        // message box.
        EXPECT_EQ(dialogs.OpenedAddresses.size(), c.OpensDownloadPage ? 1u : 0u);
        // Whatever the outcome, a busy cursor must not outlast the check.
        EXPECT_EQ(ScreenCursor(), Qt::ArrowCursor);
    }
    // The archive is asked for by HEAD under the program's name, so its date is learnt without
    // downloading it.
    EXPECT_NE(server.Requests().find("HEAD /none/" + ProgramName() + ".tgz"), std::string::npos);
}

// The check runs beside the window: while the site takes its time the window
// handles its events and the link says that the check is under way; the
// answer comes when the site's does. Closing the window ends a check that
// would never end, and says nothing.
TEST(UpdateCheck, TheWindowAnswersWhileTheSiteIsSlow) {
    HttpTestServer server;
    struct stat st;
    ASSERT_EQ(::stat(ExecutablePath().c_str(), &st), 0);
    {
        const SettingsFor settings(
            "update_folder_url = " +
            server.Url("/wait/1500/lm/" + HttpDateOf(st.st_mtime + 86400, "00:00:01") + "/"));
        ScriptedDialogs dialogs;
        WithAboutWindow(dialogs, [&](TFormAbout& about) {
            Click(about.LabelLinkVerfAgg);
            // No box yet, and the link already disabled: the click returned without waiting for
            // the site. These checks need the server's delay, since a quick answer could come
            // before them.
            EXPECT_TRUE(dialogs.Boxes.empty());
            EXPECT_FALSE(about.LabelLinkVerfAgg->isEnabled());
            EXPECT_EQ(about.LabelLinkVerfAgg->text(),
                      QStringLiteral("Verifica aggiornamenti in corso..."));
            bool timerFired = false;
            // The timer can fire only if the event loop is being served. With still no box
            // afterwards, this shows that the window handled events during the check and not
            // merely after it.
            QTimer::singleShot(10, [&] { timerFired = true; });
            EXPECT_TRUE(EventsUntil([&] { return timerFired; }));
            EXPECT_TRUE(dialogs.Boxes.empty());
            Click(about.LabelLinkVerfAgg);  // a second click while busy starts nothing
            EXPECT_TRUE(EventsUntil([&] { return !dialogs.Boxes.empty(); }));
            EXPECT_EQ(about.LabelLinkVerfAgg->text(), QStringLiteral("Verifica aggiornamenti "));
            EXPECT_TRUE(about.LabelLinkVerfAgg->isEnabled());
        });
        ASSERT_EQ(dialogs.Boxes.size(), 1u);
        EXPECT_TRUE(dialogs.Boxes[0].Text.contains(QStringLiteral("Presente un aggiornamento")));
    }
    // One check (its request for the address, then for the date): the second click asked nothing.
    EXPECT_EQ(Occurrences(server.Requests(), "HEAD /wait/"), 2);
    {
        const SettingsFor settings("update_folder_url = " + server.Url("/silent/"));
        ScriptedDialogs dialogs;
        QElapsedTimer open;
        open.start();
        WithAboutWindow(dialogs, [&](TFormAbout& about) {
            // Nothing waits for this check. The callback returns at once and the window closes
            // with the request still open, which is the case under test.
            Click(about.LabelLinkVerfAgg);
            EXPECT_FALSE(about.LabelLinkVerfAgg->isEnabled());
        });
        // Well before the check's own limit of 30 s.
        EXPECT_LT(open.elapsed(), 15000);
        // Lets anything that the ended check may have left in the event queue be delivered, so
        // that a late message box would be seen here.
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialogs.Boxes.empty());
    }
}

TEST(UpdateCheck, AnUpdateIsALaterCalendarDay) {
    // One second before midnight, to show that the time of day plays no part: the same day number
    // is no update, the day before is one.
    const THttpDateTime evening{2024, 5, 10, 23, 59, 59};
    EXPECT_FALSE(UpdateAvailable(evening, evening.DayNumber()));
    EXPECT_TRUE(UpdateAvailable(evening, evening.DayNumber() - 1));
    // The second argument is the program's day, and -1 means that it is unknown. A site date that
    // was never filled in is no update even then, whereas a real one is.
    EXPECT_FALSE(UpdateAvailable(THttpDateTime{}, -1));
    EXPECT_TRUE(UpdateAvailable(evening, -1));  // the program's date unknown
}

TEST(DonationButton, TheHandIsTheApplicationsCursorBetweenEnterAndLeave) {
    const SettingsFor settings(kAllAddresses);
    TFrameGestPayPal frame;
    frame.show();
    EXPECT_EQ(frame.Image1->toolTip(),
              QStringLiteral("Ti piace questo programma?\nClicca e fai una donazione !!!"));
    // The events are sent by hand, so the test does not depend on where the pointer really is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(frame.Image1, &enter);
    EXPECT_EQ(ScreenCursor(), Qt::PointingHandCursor);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);  // everywhere, not on the picture only
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(frame.Image1, &leave);
    EXPECT_EQ(ScreenCursor(), Qt::ArrowCursor);
    // An arrow on the screen is not enough: Qt keeps override cursors on a stack, and one left
    // there would go on hiding the cursors of all other widgets. Null means that the stack is
    // empty again.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

class FirstStart : public test::MainWindowFixture {};

TEST_F(FirstStart, TheAboutWindowOpensOnceWhileTheWindowIsCreated) {
    EXPECT_EQ(firstStartModals_, 1);
    // The next start finds the fields of the last search: no About window.
    form_->SaveOrRestoreSearchFields(0);
    // The old window goes first. Assigning straight away would build the new one while the old one
    // still existed.
    form_.reset();
    form_ = std::make_unique<TForm1>();
    form_->FormCreate({});
    EXPECT_EQ(dialogs_.ModalCount, 0);
}

TEST_F(FirstStart, NotInRepositoryMode) {
    // The startup values are shared by the whole program, so a copy is kept and put back before
    // the expectation.
    const TStartupValues saved = StartupValues();
    TStartupValues repository = saved;
    repository.RepositoryMode = true;
    SetStartupValues(repository);
    // The search fields have not been saved here, so this start would open the About window like
    // the fixture's own; only repository mode keeps it away. The mode has to be set before the
    // window is created.
    form_.reset();
    form_ = std::make_unique<TForm1>();
    form_->FormCreate({});
    SetStartupValues(saved);
    EXPECT_EQ(dialogs_.ModalCount, 0);
}

TEST_F(FirstStart, TheMainWindowsDonationButtonOpensTheSamePage) {
    const SettingsFor settings(kAllAddresses);
    // The fixture's window was created before these settings were installed, so the test makes one
    // of its own.
    TForm1 window;
    window.FormCreate({});
    window.FrameGestPayPal1->Image1Click();
    ASSERT_EQ(dialogs_.OpenedAddresses.size(), 1u);
    EXPECT_EQ(dialogs_.OpenedAddresses[0], QStringLiteral("https://example.org/dona"));
    EXPECT_EQ(window.FrameGestPayPal1->geometry().size(), QSize(159, 46));
}

// The context-menu script from the menu, in a home folder of the test's own.
class ScriptMenu : public test::MainWindowFixture {
protected:
    // Points HOME into the test's folder, so that no script lands in the user's real one.
    // XDG_DATA_HOME is removed because it takes precedence over ~/.local/share, where the test
    // looks.
    void BeforeWindow() override {
        savedHome_ = std::getenv("HOME");
        ::setenv("HOME", dir_.Dir("home").c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
    }
    void TearDown() override {
        ::setenv("HOME", savedHome_.c_str(), 1);
        MainWindowFixture::TearDown();
    }
    // A copy, because the pointer from getenv need not stay valid once setenv has changed the
    // variable.
    std::string savedHome_;
};

TEST_F(ScriptMenu, InstallAndRemoveSayWhereAndHowItWent) {
    // Every message ends with the script's full path, in quotes and on a line of its own, whether
    // the action worked or not.
    const QString where =
        QStringLiteral("\n\"%1\"")
            .arg(QString::fromStdString(dir_.Path("home") + "/.local/share/nautilus/scripts/" +
                                        kNautilusScriptName));
    // Reads the newest box at each call, so it may be used only after a menu entry has shown one.
    const auto last = [&] { return dialogs_.Boxes.back(); };
    form_->MenuItem6Click();  // no scripts folder
    EXPECT_EQ(last().Number, 0);
    EXPECT_EQ(last().Text, QStringLiteral("Errore durante la creazione dello script") + where);
    // The failed attempt must not create the file manager's folders by itself; the test makes them
    // below, and only then can the script be added.
    EXPECT_FALSE(std::filesystem::exists(dir_.Path("home") + "/.local"));

    std::filesystem::create_directories(dir_.Path("home") + "/.local/share/nautilus/scripts");
    // The folder exists now but holds no script, so removing fails. The same entry succeeds
    // further down, once the script has been added.
    form_->MenuItem7Click();
    EXPECT_EQ(last().Text, QStringLiteral("Errore durante la cancellazione dello script") + where);
    form_->MenuItem6Click();
    EXPECT_EQ(last().Number, -1);
    EXPECT_EQ(last().Text, QStringLiteral("Script creato con successo !!!") + where);
    form_->MenuItem7Click();
    EXPECT_EQ(last().Text, QStringLiteral("Script cancellato con successo !!!") + where);
    EXPECT_EQ(form_->MenuItem6->text(),
              QStringLiteral("Aggiungi a menù contestuale directories per Nautilus"));
}

TEST_F(ScriptMenu, AMissingHelpPageIsNamed) {
    RecordingOpener opener;
    form_->MenuItem1Click();
    ASSERT_FALSE(dialogs_.Boxes.empty());
    // The help page is not among the files the tests run with. The box has to name the full path
    // it looked for, and no program may be started.
    EXPECT_EQ(dialogs_.Boxes.back().Number, 7);
    EXPECT_TRUE(dialogs_.Boxes.back().Text.contains(
        QString::fromStdString(ProgramFolder() + "/help/index.html")));
    EXPECT_FALSE(opener.Started());
}

}  // namespace
}  // namespace quelvano

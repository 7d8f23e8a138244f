// The update check's HTTP side against a real server on the loopback address.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "HttpTestServer.h"
#include "InstallationSettings.h"
#include "KetivoHtml.h"
#include "StartupValues.h"

namespace quelvano {
namespace {

using test::HttpTestServer;

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

TEST(HttpDate, ReadsTheFormsServersWrite) {
    const struct {
        const char* Value;
        THttpDateTime Expected;
    } cases[] = {
        {"Wed, 21 Oct 2015 07:28:00 GMT", {2015, 10, 21, 7, 28, 0}},
        {"Sun, 06 Nov 1994 08:49:37 GMT", {1994, 11, 6, 8, 49, 37}},
        {"mon, 29 feb 2016 23:59:59 GMT", {2016, 2, 29, 23, 59, 59}},
        {"  Fri, 1 DEC 2023 0:05  ", {2023, 12, 1, 0, 5, 0}},
        {"Tue, 03 Mar 2020 10:00:00 GMT+0100", {2020, 3, 3, 10, 0, 0}},  // no zone applied
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(ParseHttpDate(c.Value), c.Expected);
    }
}

TEST(HttpDate, RefusesWhatIsNoDate) {
    for (const char* value :
         {"Wed, 21 Okt 2015 07:28:00 GMT", "Wed, xx Oct 2015 07:28:00 GMT",
          "Wed, 21 Oct 20a5 07:28:00 GMT", "Wed, 21 Oct 2015 07-28-00 GMT",
          "Wed, 21 Oct 2015 25:00:00 GMT", "Wed, 30 Feb 2015 07:28:00 GMT", "", "GMT",
          "Wed, 21 Oct 2015 07:28:00:00 GMT", "Wed, -1 Oct 2015 07:28:00 GMT"}) {
        SCOPED_TRACE(value);
        EXPECT_THROW(ParseHttpDate(value), THttpDateError);
    }
}

TEST(HttpRedirection, TargetOfALocation) {
    const struct {
        const char* Current;
        const char* Location;
        const char* Expected;
    } cases[] = {
        {"http://h:8/a/b.tgz", "http://x/y.tgz", "http://x/y.tgz"},
        {"http://h:8/a/b.tgz", "/files/new.tgz", "http://h:8/files/new.tgz"},
        {"http://h:8", "/files/new.tgz", "http://h:8/files/new.tgz"},
        {"http://h/a", "  /f  ", "http://h/f"},
        {"http://h/a", "/", "http://h/a"},  // nothing left: no new address
        {"http://h/a", "", "http://h/a"},
        {"http://h/a", "/x y", "http://h/y"},  // up to the first blank dropped
        // Relative to the address asked, as a browser resolves it.
        {"http://h:8/dir/a.tgz", "v2/quelvano.tgz", "http://h:8/dir/v2/quelvano.tgz"},
        {"http://h/dir/sub/a.tgz", "../b.tgz", "http://h/dir/b.tgz"},
        {"http://h/a.tgz", "//altro:9/x.tgz", "http://altro:9/x.tgz"},
        {"https://h/a.tgz?v=1", "?v=2", "https://h/a.tgz?v=2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Current) + " + " + c.Location);
        EXPECT_EQ(RedirectionTarget(c.Current, c.Location), c.Expected);
    }
}

TEST(HttpExistence, FoundMissingAndOtherAnswers) {
    HttpTestServer server;
    THTTPHandler http;
    std::string next;
    long code = 0;

    EXPECT_TRUE(http.CheckRemoteFile(
        server.Url("/file/a.tgz?lm=Wed,%2021%20Oct%202015%2007:28:00%20GMT&len=1234"), next, code));
    EXPECT_EQ(code, 200);
    EXPECT_EQ(http.RemoteSize, 1234);
    EXPECT_EQ(http.RemoteDate, (THttpDateTime{2015, 10, 21, 7, 28, 0}));
    EXPECT_NE(http.StatusText.find("Response: 200\n\nOK\n\n"), std::string::npos)
        << http.StatusText;

    // A server that does not allow HEAD still tells that the file is there.
    EXPECT_TRUE(http.CheckRemoteFile(server.Url("/405?lm=Sun,%2006%20Nov%201994%2008:49:37%20GMT"),
                                     next, code));
    EXPECT_EQ(code, 405);
    EXPECT_EQ(http.RemoteSize, -1);  // a length of 0 is no size
    EXPECT_EQ(http.RemoteDate.Year, 1994);

    // 404: logged once per address, an empty line between two of them.
    const std::string missing = server.Url("/nothing here.tgz");
    EXPECT_FALSE(http.CheckRemoteFile(missing, next, code));
    EXPECT_FALSE(http.CheckRemoteFile(missing, next, code));
    EXPECT_FALSE(http.CheckRemoteFile(server.Url("/other"), next, code));
    EXPECT_EQ(code, 404);
    EXPECT_EQ(next, server.Url("/other"));
    ASSERT_EQ(http.Log.size(), 3u);
    EXPECT_EQ(http.Log[0],
              "File non trovato sul server: \"" + server.Url("/nothing%20here.tgz") + "\"");
    EXPECT_EQ(http.Log[1], "");
    EXPECT_EQ(Count(server.Requests(), "HEAD /nothing%20here.tgz"), 2);
}

TEST(HttpExistence, RedirectionsAreFollowedUpToFive) {
    HttpTestServer server;
    const std::string query = "?lm=Wed,%2021%20Oct%202015%2007:28:00%20GMT";
    {
        THTTPHandler http;
        std::string address = server.Url("/chain/5/q.tgz" + query);
        EXPECT_TRUE(http.ResolveRemoteAddress(address));
        EXPECT_EQ(address, server.Url("/chain/0/q.tgz" + query));
        EXPECT_EQ(Count(server.Requests(), "HEAD "), 6);
    }
    {
        THTTPHandler http;
        const std::string given = server.Url("/chain/6/q.tgz");
        std::string address = given;
        EXPECT_FALSE(http.ResolveRemoteAddress(address));
        EXPECT_EQ(address, given);
        ASSERT_FALSE(http.Log.empty());
        EXPECT_EQ(http.Log.back(), "File rilocato troppe volte: " + given);
        EXPECT_EQ(Count(server.Requests(), "HEAD /chain/6/"), 1);
        EXPECT_EQ(Count(server.Requests(), "HEAD "), 6 + 6);  // never a seventh
    }
    {
        THTTPHandler http;
        std::string address = server.Url("/relative");
        EXPECT_TRUE(http.ResolveRemoteAddress(address));
        EXPECT_EQ(address, server.Url("/files/new.tgz"));
        address = server.Url("/moved");
        EXPECT_TRUE(http.ResolveRemoteAddress(address));
        EXPECT_EQ(address, server.Url("/files/new.tgz"));
    }
    {
        THTTPHandler http;
        std::string address = server.Url("/self");
        EXPECT_FALSE(http.ResolveRemoteAddress(address));
        ASSERT_FALSE(http.Log.empty());
        EXPECT_EQ(http.Log.back(), "File rilocato, ma nuovo indirizzo identico al precedente: " +
                                       server.Url("/self"));
    }
}

TEST(HttpDateOfFile, LastModifiedElseFailure) {
    HttpTestServer server;
    THTTPHandler http;
    THttpDateTime date;

    EXPECT_TRUE(http.GetRemoteFileDate(server.Url("/relative"), date));
    EXPECT_EQ(date, (THttpDateTime{2020, 3, 3, 10, 0, 0}));

    // A 405 answer's headers give the date, from the second HEAD request.
    EXPECT_TRUE(http.GetRemoteFileDate(
        server.Url("/405?lm=Sun,%2006%20Nov%201994%2008:49:37%20GMT"), date));
    EXPECT_EQ(date, (THttpDateTime{1994, 11, 6, 8, 49, 37}));
    EXPECT_EQ(Count(server.Requests(), "HEAD /405"), 2);

    // Without Last-Modified the file's date is unknown: the server's own date
    // (now) would make every older program look out of date.
    EXPECT_FALSE(http.GetRemoteFileDate(server.Url("/file/x.tgz"), date));
    EXPECT_TRUE(date.IsZero());
    EXPECT_TRUE(http.DateUnknown);

    EXPECT_FALSE(http.GetRemoteFileDate(server.Url("/missing.tgz"), date));
    EXPECT_TRUE(date.IsZero());
    EXPECT_FALSE(http.DateUnknown);

    // A malformed date is an error the caller reports.
    EXPECT_THROW(http.GetRemoteFileDate(server.Url("/file/x.tgz?lm=yesterday"), date),
                 THttpDateError);
}

// The time limit is the whole check's: redirections that each answer within
// it do not add up past it.
TEST(HttpDateOfFile, TheTimeLimitHoldsForTheWholeCheck) {
    HttpTestServer server;
    THTTPHandler http;
    http.TotalTimeoutMs = 1000;
    THttpDateTime date;
    const std::string query = "?wait=400&lm=Wed,%2021%20Oct%202015%2007:28:00%20GMT";
    EXPECT_TRUE(http.GetRemoteFileDate(server.Url("/chain/0/q.tgz" + query), date));
    EXPECT_FALSE(http.GetRemoteFileDate(server.Url("/chain/4/q.tgz" + query), date));
    EXPECT_TRUE(date.IsZero());
}

TEST(HttpDateOfFile, NoAnswerWithinTheTimeLimitIsAFailure) {
    HttpTestServer server;
    THTTPHandler http;
    http.ConnectTimeoutMs = 1000;
    http.TotalTimeoutMs = 1500;
    THttpDateTime date;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(http.GetRemoteFileDate(server.Url("/silent"), date));
    // Well before the server would have answered (two minutes).
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    ASSERT_FALSE(http.Log.empty());
    EXPECT_EQ(http.Log.front(), "Errore durante il download del file: " + server.Url("/silent"));
    EXPECT_TRUE(date.IsZero());

    // Nobody listening at all.
    EXPECT_FALSE(http.GetRemoteFileDate("http://127.0.0.1:1/x.tgz", date));
}

// Another thread ends a check whose server is slow (the About window closed
// while it waited): the check gives up well before the answer would come.
TEST(HttpDateOfFile, ACancelledCheckEndsAtOnce) {
    HttpTestServer server;
    std::atomic<bool> cancel{false};
    THTTPHandler http;
    http.Cancel = &cancel;
    THttpDateTime date;
    const auto start = std::chrono::steady_clock::now();
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel = true;
    });
    EXPECT_FALSE(http.GetRemoteFileDate(server.Url("/chain/3/q.tgz?wait=20000"), date));
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_TRUE(date.IsZero());
    // Cancelled before it starts: no request at all.
    EXPECT_FALSE(http.GetRemoteFileDate(server.Url("/chain/0/r.tgz"), date));
    EXPECT_EQ(server.Requests().find("/chain/0/r.tgz"), std::string::npos);
}

TEST(HttpExistence, RepositoryModeGoesThroughItsProxy) {
    HttpTestServer server;
    const std::string address = server.Url("/files/new.tgz");
    THTTPHandler http;
    std::string next;
    long code = 0;
    ASSERT_TRUE(http.CheckRemoteFile(address, next, code));  // reachable directly

    // The proxy (port 8080 of a loopback address nobody listens on) is
    // asked, not the server: no answer.
    TInstallationSettings settings;
    settings.Parse("repository_proxy_host = 127.0.0.93\n");
    SetInstallationSettings(settings);
    const TStartupValues saved = StartupValues();
    TStartupValues repository = saved;
    repository.RepositoryMode = true;
    SetStartupValues(repository);
    http.ConnectTimeoutMs = 2000;
    const bool found = http.CheckRemoteFile(address, next, code);
    SetStartupValues(saved);
    SetInstallationSettings(TInstallationSettings());
    EXPECT_FALSE(found);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(Count(server.Requests(), "HEAD /files/new.tgz"), 1);
}

TEST(HttpExistence, OnlyWebAddressesAreFollowed) {
    THTTPHandler http;
    std::string next;
    long code = 0;
    EXPECT_FALSE(http.CheckRemoteFile("file:///etc/passwd", next, code));
    EXPECT_EQ(code, -1);
}

}  // namespace
}  // namespace quelvano

// The fetch helper against the fake server: what counts as success, the
// limits, redirects and cancellation.
#include "metadata/VNFetch.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <thread>

#include "tests/metadata/support/fake_http_server.h"
#include "tests/metadata/support/qt_test_app.h"
#include "tests/support/test_support.h"

using namespace std::chrono_literals;
using vantrel::test::FakeHttpServer;
using vantrel::test::FakeResponse;

// How gtest names a fetch error in failure messages.
static void PrintTo(VNFetchError error, std::ostream* os)
{
    *os << fetchErrorName(error).toStdString();
}

namespace {

// One scripted answer with the error and status that fetchUrl must report for it. The name becomes
// the suffix of the test's name, so gtest needs it unique and made of letters and digits.
struct AnswerCase {
    const char* name;
    FakeResponse response;
    VNFetchError error;
    int status;
};

class FetchAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(FetchAnswers, OnlyCompleteSuccessAnswersCarryABody)
{
    FakeHttpServer server;
    server.route("/a", GetParam().response);
    VNFetchOptions options;
    // Three seconds leave room for the 300 ms row, and the 1 MiB cap lies between the 4000 byte
    // body and the 64 MiB ones, so each row can only trip the limit it is about.
    options.timeout = 3s;
    options.maxBytes = 1024 * 1024;
    const VNFetchResult result = fetchUrl(server.url("a"), options);
    EXPECT_EQ(result.error, GetParam().error);
    EXPECT_EQ(result.httpStatus, GetParam().status);
    // A body is handed out only with success: the truncated row may have received 1000 of its 4000
    // bytes, yet the result must carry none of them.
    if (result.ok())
        EXPECT_EQ(result.body, GetParam().response.body);
    else
        EXPECT_TRUE(result.body.isEmpty());
}

// Keeps the whole body in the answer and only stops sending early, so the client sees 4000 bytes
// promised and 1000 delivered.
FakeResponse cut(const QByteArray& body, qint64 after)
{
    FakeResponse response = FakeResponse::ok(body);
    response.cutAfter = after;
    return response;
}

// Sets a size instead of building 64 MiB in the test. Announced, the client can refuse on the
// length alone; unannounced, it has to count what arrives.
FakeResponse huge(qint64 bytes, bool announce)
{
    FakeResponse response;
    response.hugeBytes = bytes;
    response.announceLength = announce;
    return response;
}

FakeResponse delayed(int ms)
{
    FakeResponse response = FakeResponse::ok("late but in time");
    response.delayMs = ms;
    return response;
}

// With no length given, the closed connection is the body's regular end, so this must not be
// reported as truncated.
FakeResponse unannounced(const QByteArray& body)
{
    FakeResponse response = FakeResponse::ok(body);
    response.announceLength = false;
    return response;
}

// The status is kept next to the error even when the body was refused: both TooLarge rows still
// report 200. A 204 is a success with an empty body, and a 302 without a target is a Redirect
// error rather than an HttpStatus one.
INSTANTIATE_TEST_SUITE_P(
    Cases, FetchAnswers,
    ::testing::Values(
        AnswerCase{"ok", FakeResponse::ok("hello"), VNFetchError::None, 200},
        AnswerCase{"emptyOk", FakeResponse::ok(""), VNFetchError::None, 200},
        AnswerCase{"noContent", FakeResponse::error(204, ""), VNFetchError::None, 204},
        AnswerCase{"bodyEndsAtClose", unannounced("until the end"), VNFetchError::None, 200},
        AnswerCase{"notFound", FakeResponse::error(404), VNFetchError::HttpStatus, 404},
        AnswerCase{"serverError", FakeResponse::error(500), VNFetchError::HttpStatus, 500},
        AnswerCase{"redirectWithoutTarget", FakeResponse::error(302), VNFetchError::Redirect, 302},
        AnswerCase{"truncated", cut(QByteArray(4000, 'a'), 1000), VNFetchError::Truncated, 200},
        AnswerCase{"announcedTooLarge", huge(64 * 1024 * 1024, true), VNFetchError::TooLarge, 200},
        AnswerCase{"streamedTooLarge", huge(64 * 1024 * 1024, false), VNFetchError::TooLarge, 200},
        AnswerCase{"delayedWithinTime", delayed(300), VNFetchError::None, 200}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Fetch, ServesARecordedAnswer)
{
    vantrel::test::TempDir dir;
    vantrel::test::writeFile(dir.file("answer.json"), std::string("{\"results\": []}"));
    FakeHttpServer server;
    server.route("/search?term=x", FakeResponse::fromFile(QString::fromStdString(dir.file("answer.json")), "application/json"));
    EXPECT_EQ(fetchUrl(server.url("search?term=x")).body, "{\"results\": []}");
}

TEST(Fetch, AnAnswerThatNeverComesTimesOut)
{
    FakeHttpServer server;
    FakeResponse hang;
    hang.hang = true;
    server.route("/hang", hang);
    VNFetchOptions options;
    options.timeout = 400ms;
    QElapsedTimer clock;
    clock.start();
    const VNFetchResult result = fetchUrl(server.url("hang"), options);
    EXPECT_EQ(result.error, VNFetchError::Timeout);
    EXPECT_LT(clock.elapsed(), 3000);
}

TEST(Fetch, AnUnreachableServerFails)
{
    quint16 port;
    {
        // The server is closed at the end of this block, so its port was valid a moment ago and
        // now has no listener.
        FakeHttpServer closed;
        port = closed.port();
    }
    const VNFetchResult result = fetchUrl(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port)));
    EXPECT_EQ(result.error, VNFetchError::Network);
}

TEST(Fetch, OnlyHttpAndHttpsAreFetched)
{
    // An address without a host or without a scheme counts as BadScheme too, not just a foreign
    // scheme. Predicate and fetch are checked side by side so that they cannot drift apart.
    for (const char* address : {"file:///etc/passwd", "ftp://127.0.0.1/x", "data:text/plain,hi", "javascript:1",
                                "http:///nohost", "relative/path", ""}) {
        SCOPED_TRACE(address);
        const QUrl url(QString::fromLatin1(address));
        EXPECT_FALSE(isFetchableUrl(url));
        EXPECT_EQ(fetchUrl(url).error, VNFetchError::BadScheme);
    }
    EXPECT_TRUE(isFetchableUrl(QUrl("https://example.org/a.jpg")));
    EXPECT_TRUE(isFetchableUrl(QUrl("HTTP://example.org/")));
}

TEST(Fetch, RedirectPolicy)
{
    struct Case {
        const char* from;
        const char* to;
        bool allowed;
    };
    // Moving up from http to https is allowed and moving down is not, even to the same host and
    // path.
    for (const Case& c : {Case{"http://a/x", "http://b/y", true}, Case{"http://a/x", "https://b/y", true},
                          Case{"https://a/x", "https://b/y", true}, Case{"https://a/x", "http://a/x", false},
                          Case{"http://a/x", "file:///etc/passwd", false}, Case{"https://a/x", "ftp://a/x", false}}) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        EXPECT_EQ(isAllowedRedirect(QUrl(c.from), QUrl(c.to)), c.allowed);
    }
}

TEST(Fetch, FollowsARedirectWithinHttp)
{
    FakeHttpServer server;
    server.route("/old", FakeResponse::redirect(302, "/new"));
    server.route("/new", FakeResponse::ok("moved here"));
    const VNFetchResult result = fetchUrl(server.url("old"));
    ASSERT_TRUE(result.ok()) << fetchErrorName(result.error).toStdString();
    EXPECT_EQ(result.body, "moved here");
    EXPECT_EQ(server.requests(), QStringList({"/old", "/new"}));
}

TEST(Fetch, RefusesARedirectToAnotherScheme)
{
    FakeHttpServer server;
    server.route("/old", FakeResponse::redirect(302, "file:///etc/passwd"));
    const VNFetchResult result = fetchUrl(server.url("old"));
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.body.isEmpty());
}

TEST(Fetch, EndlessRedirectsFail)
{
    FakeHttpServer server;
    // Ten hops are more than are followed: r0 to r5 are requested, and the redirect that r5 sends
    // is the sixth and ends the fetch. The page r6 is never asked for.
    for (int i = 0; i < 10; ++i) {
        server.route(QStringLiteral("/r%1").arg(i),
                     FakeResponse::redirect(302, QStringLiteral("/r%1").arg(i + 1).toLatin1()));
    }
    const VNFetchResult result = fetchUrl(server.url("r0"));
    EXPECT_EQ(result.error, VNFetchError::Redirect);
    EXPECT_EQ(server.totalHits(), 6);  // the address and five redirects
}

TEST(Fetch, AllowedHostsHoldForTheAddressAndItsRedirects)
{
    FakeHttpServer server;
    server.route("/page", FakeResponse::ok("page"));
    // The target is the same server and an existing page under its other name, so nothing but the
    // host check can make this fetch fail.
    server.route("/away", FakeResponse::redirect(302, QStringLiteral("http://localhost:%1/page").arg(server.port()).toLatin1()));
    VNFetchOptions options;
    options.allowedHosts = {"127.0.0.1"};
    EXPECT_TRUE(fetchUrl(server.url("page"), options).ok());
    EXPECT_EQ(fetchUrl(server.url("away"), options).error, VNFetchError::HostRefused);
    options.allowedHosts = {"store.example"};
    EXPECT_EQ(fetchUrl(server.url("page"), options).error, VNFetchError::HostRefused);
    // One hit from the first fetch: the redirect was refused before its target was requested, and
    // the last fetch before anything was sent.
    EXPECT_EQ(server.hits("/page"), 1);
}

TEST(Fetch, CancellingDropsTheRunningRequest)
{
    FakeHttpServer server;
    FakeResponse hang;
    hang.hang = true;
    server.route("/hang", hang);
    // The fetch and the thread both use this flag by address. It is declared before the jthread,
    // which joins when it is destroyed, so the flag outlives both.
    std::atomic<bool> cancelled{false};
    VNFetchOptions options;
    // Far longer than the 5 s bound below, so a timeout cannot pass for the cancel.
    options.timeout = 20s;
    options.cancelled = &cancelled;
    std::jthread canceller([&] {
        std::this_thread::sleep_for(150ms);
        cancelled = true;
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(fetchUrl(server.url("hang"), options).error, VNFetchError::Cancelled);
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST(Fetch, HttpsChecksTheServerCertificate)
{
    vantrel::test::TempDir dir;
    // A self-signed certificate that no authority vouches for, made on the spot; the test needs
    // the openssl command.
    const auto made = vantrel::test::run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                                          "-subj", "/CN=127.0.0.1", "-keyout", dir.file("key.pem"), "-out",
                                          dir.file("cert.pem")});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    FakeHttpServer server(QString::fromStdString(dir.file("cert.pem")), QString::fromStdString(dir.file("key.pem")));
    server.route("/a", FakeResponse::ok("secret"));
    ASSERT_EQ(server.baseUrl().scheme(), "https");
    const VNFetchResult result = fetchUrl(server.url("a"));
    EXPECT_EQ(result.error, VNFetchError::Network);
    EXPECT_TRUE(result.body.isEmpty());
    EXPECT_EQ(server.totalHits(), 0);  // the request never left the refused handshake
}

TEST(Fetch, WorksOnAWorkerThread)
{
    FakeHttpServer server;
    server.route("/a", FakeResponse::ok("from a worker"));
    VNFetchResult result;
    // The join comes before the result is read, so the two threads never touch it at once.
    std::thread([&] { result = fetchUrl(server.url("a")); }).join();
    EXPECT_EQ(result.body, "from a worker");
}

}  // namespace

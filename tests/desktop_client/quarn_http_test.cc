/*
 * Sends requests through LiveHttp_v2, mostly to a scripted server inside the test, and checks what
 * comes back. Fetch hands the test a request object to start and returns the number of results,
 * the success flag and the body. The server object is set up before the request and then shows
 * what arrived. User agent, cookie jar and log folder are shared by the whole process, so tests
 * that change them must mind what they leave to later ones.
 */
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QTemporaryDir>
#include <QUrl>

#include "client_test_support.h"
#include "quarn/live_http.h"
#include "quarn/log_handler.h"
#include "shell/client_constants.h"
#include "shell/request_query.h"
#include "study/course_service_request.h"

namespace {

using client_test::Fetch;
using client_test::ScriptedHttpServer;

TEST(QuarnHttp, ExactlyOneResultPerRequest) {
  ScriptedHttpServer server;
  server.reply_body = R"({"flag":"1"})";
  const auto results = Fetch([&](LiveHttp_v2* http) { http->Get(server.BaseUrl() + "one", 5000); });
  EXPECT_EQ(results.count, 1);
  EXPECT_TRUE(results.ok);
  EXPECT_EQ(results.body, server.reply_body);
}

struct FailureCase {
  const char* name;
  bool silent;       // the server never answers: time-out
  int status;        // HTTP status when it answers
  bool refused;      // nobody listens
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// Each FailureCase runs as a test of its own, named after the case, so one broken kind of failure
// does not hide the others.
class QuarnHttpFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(QuarnHttpFailure, FailsOnceWithoutUrlInBody) {
  const FailureCase& c = GetParam();
  ScriptedHttpServer server;
  server.silent = c.silent;
  server.reply_status = c.status;
  QString base = server.BaseUrl();
  // The refused case leaves the scripted server unused and points at a local port where no
  // listener is expected, so the connection itself fails.
  if (c.refused) base = "http://127.0.0.1:1/";
  const QString url = base + "app_user/get_im_info/?php_new_123sid=SID42&token=TOK42&sign=SIGN42";
  // Only the silent case should run into its time-out, so it gets a short one. The others get 5000
  // ms, which leaves the status or the refused connection to decide the result.
  const auto results = Fetch([&](LiveHttp_v2* http) { http->Get(url, c.silent ? 100 : 5000); });
  EXPECT_EQ(results.count, 1);
  EXPECT_FALSE(results.ok);
  EXPECT_FALSE(results.body.isEmpty());
  // Qt's own error text for an HTTP error quotes the full URL, query included. Passing that text
  // on as the body would fail here, because the session id, token and signature travel in the
  // query.
  for (const char* secret : {"SID42", "TOK42", "SIGN42", "127.0.0.1", "get_im_info"})
    EXPECT_FALSE(results.body.contains(secret)) << results.body.constData();
}

INSTANTIATE_TEST_SUITE_P(QuarnHttp, QuarnHttpFailure,
                         testing::Values(FailureCase{"Timeout", true, 200, false},
                                         FailureCase{"NotFound", false, 404, false},
                                         FailureCase{"ServerError", false, 500, false},
                                         FailureCase{"Refused", false, 200, true}),
                         [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// A silent server's request ends with its time-out, never before it, also
// when the time-out's clock runs in several ticks.
TEST(QuarnHttp, TimeoutBodySaysSo) {
  for (const int timeout_ms : {50, 2500}) {
    ScriptedHttpServer server;
    server.silent = true;
    QElapsedTimer since_sent;
    const auto results = Fetch([&](LiveHttp_v2* http) {
      // The clock starts before Get, so the measured time covers the whole time-out and can only
      // be longer than it. Started after Get, it could read slightly less than timeout_ms and fail
      // a correct request.
      since_sent.start();
      http->Get(server.BaseUrl() + "slow", timeout_ms);
    });
    EXPECT_GE(since_sent.elapsed(), timeout_ms);
    EXPECT_EQ(results.count, 1);
    EXPECT_FALSE(results.ok);
    EXPECT_EQ(results.body, "request timed out");
  }
}

// A stall of the GUI thread (a whole window repainted: seconds in a
// sanitizer build on a loaded machine) is not held against a request's
// time-out, whether the work was queued ahead of the request or holds the
// thread while the request waits. The server answers on this same thread, as
// the stand-in services do in the account suites, so it can answer only after
// the stall, which here outlasts the whole time-out.
TEST(QuarnHttp, AStallOfTheGuiThreadDoesNotCountAgainstTheTimeOut) {
  constexpr int kTimeOutMs = 1500;
  for (const bool queued_ahead : {true, false}) {
    SCOPED_TRACE(queued_ahead ? "work queued ahead of the request" : "a stall just before the server answers");
    ScriptedHttpServer server;
    QElapsedTimer since_sent;
    // The stall is measured from the sending, not from its own start: with a time-out of 1500 ms
    // it holds the thread until more than 2000 ms have passed since Get. It reads since_sent, so
    // it must not run before the callback below has started that clock.
    const auto stall = [&since_sent] {
      while (since_sent.elapsed() <= kTimeOutMs + 500) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    // A queued call runs only when the event loop gets control, so although it is posted first, it
    // blocks the thread after the request has been sent. In the other round the server has the
    // request already and stalls before replying.
    if (queued_ahead)
      QMetaObject::invokeMethod(QCoreApplication::instance(), stall, Qt::QueuedConnection);
    else
      server.before_reply = stall;
    const auto results = Fetch([&](LiveHttp_v2* http) {
      since_sent.start();
      http->Get(server.BaseUrl() + "after-the-stall", kTimeOutMs);
    });
    EXPECT_EQ(results.count, 1);
    EXPECT_TRUE(results.ok) << results.body.constData();
    EXPECT_EQ(results.body, server.reply_body);
    // One request at the server shows that the success was not won by sending it a second time.
    EXPECT_EQ(server.requests.size(), 1);
  }
}

TEST(QuarnHttp, HeadersAndFormArrive) {
  ScriptedHttpServer server;
  // The nickname holds a space, an ampersand, an equals sign and non-ASCII letters, the characters
  // that break a form body when they are not encoded.
  QMap<QString, QString> form{{"nickname", QStringLiteral("小林 & co=1")}, {"type", "10"}};
  const auto results = Fetch([&](LiveHttp_v2* http) {
    http->AddValues("Referer", "http://127.0.0.1:18080/login/");
    http->AddValues("X-Extra", "yes");
    http->Post(server.BaseUrl() + "form", form, 5000);
  });
  ASSERT_TRUE(results.ok);
  ASSERT_EQ(server.requests.size(), 1);
  const auto& request = server.requests[0];
  // The server keeps header names in lower case, so they are looked up that way whatever case the
  // client used.
  EXPECT_EQ(request.headers.value("referer"), "http://127.0.0.1:18080/login/");
  EXPECT_EQ(request.headers.value("x-extra"), "yes");
  EXPECT_EQ(request.headers.value("content-type"), "application/x-www-form-urlencoded");
  // Every value comes back whole: separators inside a value are encoded.
  QMap<QString, QString> decoded;
  // Splitting happens before decoding, as a real service does it. An unencoded "&" in the nickname
  // would yield an extra pair, and a space sent as "+" would stay a plus, since
  // fromPercentEncoding does not turn it back; either way the maps differ.
  for (const QByteArray& pair : request.body.split('&')) {
    const int eq = pair.indexOf('=');
    decoded.insert(QUrl::fromPercentEncoding(pair.left(eq)), QUrl::fromPercentEncoding(pair.mid(eq + 1)));
  }
  EXPECT_EQ(decoded, form);
}

TEST(QuarnHttp, UserAgentIsSent) {
  ScriptedHttpServer server;
  LiveHttpData::SetRBQUserAgent("PC-3.2.0 Debian APPID:10");
  Fetch([&](LiveHttp_v2* http) { http->Get(server.BaseUrl() + "ua", 5000); });
  // The user agent is set for the class, not for one request, so it is cleared again before the
  // next test.
  LiveHttpData::SetRBQUserAgent(QString());
  ASSERT_EQ(server.requests.size(), 1);
  EXPECT_EQ(server.requests[0].headers.value("user-agent"), "PC-3.2.0 Debian APPID:10");
}

TEST(QuarnHttp, DeletedRequestNeverAnswers) {
  ScriptedHttpServer server;
  server.silent = true;
  int results = 0;
  {
    // The request dies at the end of this block, before the loop can run its 30 ms time-out. The
    // counter lives outside the block, so a late signal would still be counted.
    LiveHttp_v2 http(nullptr);
    QObject::connect(&http, &LiveHttp_v2::HttpResultSignal, [&] { ++results; });
    http.Get(server.BaseUrl() + "gone", 30);
  }
  Fetch([&](LiveHttp_v2* http) { http->Get("not a url", 1000); });  // spins the loop past the time-out
  EXPECT_EQ(results, 0);
}

TEST(QuarnHttp, LoginCookieComesBackOnCourseRequest) {
  client_test::StandinProcess standin;
  ASSERT_TRUE(standin.started());
  // A new, empty jar makes sure the cookie comes from the login below and not from an earlier
  // test. The network manager is shared by the requests and takes ownership of the jar.
  LiveHttp_v2::NetworkManager()->setCookieJar(new QNetworkCookieJar);
  ASSERT_TRUE(client_test::LoginToStandin(standin));
  const QString query = course_service::Query({{"php_new_vs", "2"}, {"id", "1001"}});
  // The host is replaced in the finished URL, so the query and its signature stay as SignedUrl
  // built them.
  const QString url =
      course_service::SignedUrl("app_course_v1/course_get_info_3/?", query).replace(kCourseServiceBaseUrl, standin.CourseBase());
  const auto results = Fetch([&](LiveHttp_v2* http) { http->Get(url, course_service::kRequestTimeoutMs); });
  const auto reply = course_service::ReadReply(results.ok, results.body);
  EXPECT_EQ(reply.outcome, course_service::Outcome::kSuccess) << results.body.constData();
}

TEST(QuarnHttp, LogMasksSecrets) {
  struct Case {
    QString line;
    QString expected;
  };
  // Both key=value and JSON forms are masked, while neighbours such as type and accid stay
  // readable. The last line has no key with a value and must pass unchanged.
  const Case cases[] = {
      {"GET /x?php_new_123sid=abc&type=10&sign=deadbeef", "GET /x?php_new_123sid=***&type=10&sign=***"},
      {"token=t1 password=p2 new_password=p3", "token=*** password=*** new_password=***"},
      {R"({"token":"t1","accid":"a1"})", R"({"token":"***","accid":"a1"})"},
      {"network error,please retry request timed out", "network error,please retry request timed out"},
  };
  for (const Case& c : cases) EXPECT_EQ(quarn::RedactSecrets(c.line), c.expected) << c.line.toStdString();

  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // The log handler is shared, and the temporary folder is deleted when the test ends, so the
  // former folder is noted here and set again at the end.
  const QString previous = QFileInfo(LogHandler::LogInstance()->LogFilePath()).path();
  LogHandler::LogInstance()->SetLogFolder(folder.path());
  create_log("failed: http://127.0.0.1/?sign=abcdef&token=zzz");
  QFile file(LogHandler::LogInstance()->LogFilePath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray logged = file.readAll();
  EXPECT_TRUE(logged.contains("sign=***&token=***"));
  EXPECT_FALSE(logged.contains("abcdef"));
  // For a bare file name path() gives ".", which means there was no real folder to go back to.
  if (!previous.isEmpty() && previous != ".") LogHandler::LogInstance()->SetLogFolder(previous);
}

}  // namespace

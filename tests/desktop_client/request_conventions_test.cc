/*
 * Checks how the desktop client builds its requests and reads the replies, by calling the
 * functions directly with literal input and comparing exact results. Replies go through ReadReply
 * of the login or the course service, which turns a transport flag and a body into an outcome and
 * its texts. Requests start as a query or a form, and a sign computed over that text and the salt
 * closes them. The expected signatures are recomputed here with Md5 and kSalt, so the process must
 * already be configured with the same salt.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>

#include "quarn/client_config.h"
#include "quarn/url_sign.h"
#include "shell/client_constants.h"
#include "shell/login_service_request.h"
#include "shell/request_query.h"
#include "study/course_service_request.h"

namespace {

// Hashes the UTF-8 bytes and returns 32 hex digits. toHex writes them in lowercase, so a client
// signature in capitals would not match.
QString Md5(const QString& text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Must equal quarn::SignSalt(). SaltComesFromConfiguration checks just that, so look there first
// when the signature tests fail together.
const QString kSalt = "salt-for-tests";  // set by the test main

// Success needs the exact value and JSON type: the string "1" for kFlag, "y" for kStatus and
// kCredentials, the number 2 for kRecode. A near miss such as 1, "Y" or "2" is a refusal. A body
// that is not a JSON object, or a failed transport, is kFailed with one fixed text.
TEST(RequestConventions, LoginEnvelopes) {
  using login_service::Envelope;
  using login_service::Outcome;
  struct Case {
    const char* name;
    Envelope envelope;
    bool ok;
    // The reply when ok is true, otherwise the transport's error words. The row with a NUL gives
    // its length, 7, because QByteArray would otherwise stop at "abc".
    QByteArray body;
    Outcome outcome;
    // Read from a different key in each envelope: infos for kFlag, info for kStatus, mag for
    // kRecode and message for kCredentials.
    QString text;
    QString tip;
  };
  // The user reads one language: the transport's words stay in the log.
  const QString failure = "network error,please retry";
  // A wrapped body loses its first and last byte before it is parsed: ({"status":"y"}) becomes
  // {"status":"y"} and succeeds. A body that starts with the object itself is parsed as it stands.
  const Case cases[] = {
      {"flag ok", Envelope::kFlag, true, R"({"flag":"1","data":{"uid":"7"}})", Outcome::kSuccess, "", ""},
      {"flag refused", Envelope::kFlag, true, R"({"flag":"0","infos":"bad password"})", Outcome::kRefused, "bad password", ""},
      {"flag as number", Envelope::kFlag, true, R"({"flag":1,"infos":"x"})", Outcome::kRefused, "x", ""},
      {"flag missing", Envelope::kFlag, true, R"({"infos":"y"})", Outcome::kRefused, "y", ""},
      {"not json", Envelope::kFlag, true, "<html>502</html>", Outcome::kFailed, failure, ""},
      {"json array", Envelope::kFlag, true, "[1,2]", Outcome::kFailed, failure, ""},
      {"transport failure", Envelope::kFlag, false, "request timed out", Outcome::kFailed, failure, ""},
      {"empty failure", Envelope::kFlag, false, QByteArray(), Outcome::kFailed, failure, ""},
      {"failure up to nul", Envelope::kFlag, false, QByteArray("abc\0def", 7), Outcome::kFailed, failure, ""},
      {"status wrapped", Envelope::kStatus, true, R"(({"status":"y"}))", Outcome::kSuccess, "", ""},
      {"status plain", Envelope::kStatus, true, R"({"status":"n","info":"taken","tip":"username"})", Outcome::kRefused, "taken", "username"},
      {"status case", Envelope::kStatus, true, R"({"status":"Y","info":"i"})", Outcome::kRefused, "i", ""},
      {"status not string", Envelope::kStatus, true, R"({"status":true,"info":"i"})", Outcome::kRefused, "i", ""},
      // The last byte goes even when it is not ")": the object is then cut short.
      {"status unclosed", Envelope::kStatus, true, R"(({"status":"y"})", Outcome::kFailed, failure, ""},
      {"recode ok", Envelope::kRecode, true, R"(({"recode":2,"mag":""}))", Outcome::kSuccess, "", ""},
      {"recode text", Envelope::kRecode, true, R"({"recode":"2","mag":"m"})", Outcome::kRefused, "m", ""},
      {"recode other", Envelope::kRecode, true, R"({"recode":1,"mag":"slow down"})", Outcome::kRefused, "slow down", ""},
      {"credentials", Envelope::kCredentials, true, R"({"status":"y","data":{"accid":"a"}})", Outcome::kSuccess, "", ""},
      {"credentials refused", Envelope::kCredentials, true, R"({"status":"n","message":"no"})", Outcome::kRefused, "no", ""},
  };
  // EXPECT lets the table run to its end after a failing row, and c.name tells which row it was.
  for (const Case& c : cases) {
    const auto reply = login_service::ReadReply(c.envelope, c.ok, c.body, "VeskLoginWidget");
    EXPECT_EQ(reply.outcome, c.outcome) << c.name;
    EXPECT_EQ(reply.text, c.text) << c.name;
    EXPECT_EQ(reply.tip, c.tip) << c.name;
  }
  // The table does not look at data, so one successful reply is read again to see that its object
  // reaches the caller.
  EXPECT_EQ(login_service::ReadReply(Envelope::kFlag, true, R"({"flag":"1","data":{"uid":"7"}})", "X")
                .data.value("uid")
                .toString(),
            "7");
}

// A flag other than the string "1" is a refusal only when login_status is the number 1. With 0,
// the text "1" or no login_status the outcome is kLoginAgain and infos is dropped, even if the
// body has one. In "flag as number" the 1 is not "1" but login_status is 1, so the result is
// kRefused with "n".
TEST(RequestConventions, CourseEnvelopes) {
  using course_service::Outcome;
  struct Case {
    const char* name;
    bool ok;
    QByteArray body;
    Outcome outcome;
    QString infos;
  };
  const Case cases[] = {
      {"success", true, R"({"flag":"1","data":[]})", Outcome::kSuccess, ""},
      {"refused", true, R"({"flag":"0","login_status":1,"infos":"too many"})", Outcome::kRefused, "too many"},
      {"login again", true, R"({"flag":"0","login_status":0,"infos":"x"})", Outcome::kLoginAgain, ""},
      {"status missing", true, R"({"flag":"0","infos":"x"})", Outcome::kLoginAgain, ""},
      {"status as text", true, R"({"flag":"0","login_status":"1"})", Outcome::kLoginAgain, ""},
      {"flag as number", true, R"({"flag":1,"login_status":1,"infos":"n"})", Outcome::kRefused, "n"},
      {"not json", true, "Bad Gateway", Outcome::kFailed, ""},
      {"empty body", true, "", Outcome::kFailed, ""},
      {"transport", false, "request timed out", Outcome::kFailed, ""},
  };
  for (const Case& c : cases) {
    const auto reply = course_service::ReadReply(c.ok, c.body);
    EXPECT_EQ(reply.outcome, c.outcome) << c.name;
    EXPECT_EQ(reply.infos, c.infos) << c.name;
    // failure is filled for kFailed and empty for the other outcomes, so the two sides must agree
    // in each row.
    EXPECT_EQ(reply.failure.isEmpty(), c.outcome != Outcome::kFailed) << c.name;
  }
  EXPECT_EQ(course_service::ReadReply(false, "request timed out").failure, "network error,please retry");
}

// Query puts type=10 first and keeps the items in the order given. A third member of true marks an
// item that is left out when its value is empty: {"is_expired", "0", true} is sent as
// is_expired=0, while the same item with "" disappears. Order and encoding matter because the
// signature is taken over this very text.
TEST(RequestConventions, CourseQueries) {
  struct Case {
    QVector<QueryItem> items;
    QString expected;
  };
  const Case cases[] = {
      {{{"lessnum", "3"}, {"php_new_vs", "2"}, {"page", "2"}, {"limit", "20"}, {"is_expired", "0", true}},
       "type=10&lessnum=3&php_new_vs=2&page=2&limit=20&is_expired=0"},
      {{{"lessnum", "3"}, {"php_new_vs", "2"}, {"page", "1"}, {"limit", "20"}, {"addtype", "2"}},
       "type=10&lessnum=3&php_new_vs=2&page=1&limit=20&addtype=2"},
      // The "All Courses" tab: no is_expired key at all.
      {{{"lessnum", "3"}, {"php_new_vs", "2"}, {"page", "1"}, {"limit", "20"}, {"is_expired", "", true}},
       "type=10&lessnum=3&php_new_vs=2&page=1&limit=20"},
      {{{"php_new_vs", "2"}, {"course_id", "123"}, {"page", "2"}, {"limit", "5"}, {"star", "4", true}},
       "type=10&php_new_vs=2&course_id=123&page=2&limit=5&star=4"},
      {{{"php_new_vs", "2"}, {"course_id", "9"}, {"buffer", "", true}}, "type=10&php_new_vs=2&course_id=9"},
      // A required key is sent even when empty.
      {{{"php_new_vs", "2"}, {"course_id", ""}}, "type=10&php_new_vs=2&course_id="},
      // A value cannot add keys of its own.
      {{{"php_new_vs", "2"}, {"id", "1&sign=x"}}, "type=10&php_new_vs=2&id=1%26sign%3Dx"},
  };
  for (const Case& c : cases) EXPECT_EQ(course_service::Query(c.items), c.expected);
}

TEST(RequestConventions, CourseSignedUrl) {
  const QString query = "type=10&php_new_vs=2&id=5";
  // The path brings its own "?" and is not part of the signed text; only the query and the salt
  // are hashed.
  const QString url = course_service::SignedUrl("app_course_v1/course_get_info_3/?", query);
  EXPECT_EQ(url, kCourseServiceBaseUrl + "app_course_v1/course_get_info_3/?" + query + "&sign=" + Md5(query + kSalt));
  // A second call gives the same URL, so nothing that changes between calls, such as the time, may
  // enter the signature.
  EXPECT_EQ(url, course_service::SignedUrl("app_course_v1/course_get_info_3/?", query));
  // Exactly one "/" between the host part and the path.
  EXPECT_FALSE(url.mid(QString("http://").size()).contains("//"));
}

// SignForm joins the fields as key=value with "&" in key order, appends the salt and stores the
// hash under "sign". The values go in unescaped, so "p w" keeps its space, unlike the encoded
// values of a query.
TEST(RequestConventions, FormSignExcludesSign) {
  login_service::Form form{{"username", "13800000000"}, {"password", "p w"}, {"v", "3.2.0"}};
  login_service::AddCommonFields(&form);
  EXPECT_EQ(form.value("php_new_vs"), "2");
  EXPECT_EQ(form.value("type"), "10");
  // Taken before signing, so that the comparison after removing "sign" shows it was the one entry
  // SignForm added.
  const login_service::Form unsigned_form = form;
  login_service::SignForm(&form);
  EXPECT_EQ(form.value("sign"),
            Md5("password=p w&php_new_vs=2&type=10&username=13800000000&v=3.2.0" + kSalt));
  // Signing again (an old "sign" present) changes nothing, and nothing else moved.
  const QString first = form.value("sign");
  login_service::SignForm(&form);
  EXPECT_EQ(form.value("sign"), first);
  form.remove("sign");
  EXPECT_EQ(form, unsigned_form);

  // The stale sign must be left out of the hashed text and then be overwritten.
  QMap<QString, QString> course_form{{"course_id", "1"}, {"star", "5"}, {"sign", "stale"}};
  course_service::SignForm(&course_form);
  EXPECT_EQ(course_form.value("sign"), Md5("course_id=1&star=5" + kSalt));
}

// Here the caller passes type itself, as BuildQuery adds nothing of its own. An empty item without
// the third member stays in as "php_new_123sid=".
TEST(RequestConventions, LoginSignedQuery) {
  const QString query = BuildQuery({{"php_new_123sid", ""}, {"php_new_vs", "2"}, {"type", kClientType}});
  EXPECT_EQ(query, "php_new_123sid=&php_new_vs=2&type=10");
  EXPECT_EQ(login_service::SignedQuery(query), query + "&sign=" + Md5(query + kSalt));
  EXPECT_EQ(login_service::Url("app_user/user_login/"), kLoginServiceBaseUrl + "app_user/user_login/");
  // Url appends the path directly and the paths have no leading slash, so the base has to end with
  // one.
  EXPECT_TRUE(kLoginServiceBaseUrl.endsWith('/'));
}

TEST(RequestConventions, SaltComesFromConfiguration) {
  EXPECT_EQ(quarn::SignSalt(), kSalt);
  // This function only appends the salt and does not hash: "a=1" becomes "a=1" followed by the
  // salt.
  EXPECT_EQ(get_url_login_sign(QString("a=1")), "a=1" + kSalt);
}

TEST(RequestConventions, Constants) {
  EXPECT_EQ(kInstanceLockName, std::wstring(L"live_vesk"));
  EXPECT_EQ(kInstanceLockName.size(), 9u);
  for (const QString& base : {kLoginServiceBaseUrl, kCourseServiceBaseUrl, kLiveServiceBaseUrl, kProductSiteBaseUrl}) {
    EXPECT_TRUE(base.endsWith('/')) << base.toStdString();
    EXPECT_FALSE(quarn::CheckedBaseUrl(base).isEmpty()) << base.toStdString();
  }
}

// CheckedBaseUrl returns the address with a final "/", or an empty string to refuse it. Plain http
// passes for 127.x.x.x, localhost and ::1. The whole host is judged, not its beginning, so
// 127.0.0.1.example.org is refused. Another scheme, a query or a user name in the address is
// refused too, even with https.
TEST(RequestConventions, BaseUrlsPlainHttpOnlyForLoopback) {
  struct Case {
    const char* url;
    const char* expected;  // empty: refused
  };
  const Case cases[] = {
      {"http://127.0.0.1:18080/login", "http://127.0.0.1:18080/login/"},
      {"http://127.8.9.1/", "http://127.8.9.1/"},
      {"http://localhost:1/a/", "http://localhost:1/a/"},
      {"http://[::1]:8080/", "http://[::1]:8080/"},
      {"https://login.example.org/api/", "https://login.example.org/api/"},
      {"http://login.example.org/", ""},
      {"http://10.0.0.1/", ""},
      {"http://127.0.0.1.example.org/", ""},
      {"ftp://127.0.0.1/", ""},
      {"https://host/?a=1", ""},
      {"https://user:pw@host/", ""},
      {"", ""},
  };
  // QString compares null and empty as equal, so a refusal may return either.
  for (const Case& c : cases) EXPECT_EQ(quarn::CheckedBaseUrl(c.url), QString(c.expected)) << c.url;
}

}  // namespace

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QRegularExpression>
#include <QSet>

#include "client_test_support.h"
#include "quarn/live_http.h"
#include "shell/client_constants.h"
#include "shell/login_service_request.h"
#include "study/course_service_request.h"
#include "support/helper_process.h"

namespace {

using client_test::Fetch;
using client_test::FetchJson;

class StandinServices : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(standin_.started());
    // The network manager is reached through a static accessor and outlives a test, so a session
    // cookie from an earlier test would still be sent. With the fresh jar,
    // CallsWithoutSessionAreRefused holds whatever ran before it. The manager takes ownership of
    // the jar.
    LiveHttp_v2::NetworkManager()->setCookieJar(new QNetworkCookieJar);
  }

  QJsonObject CourseGet(const QString& path, const QVector<QueryItem>& items) {
    const QString url =
        course_service::SignedUrl(path, course_service::Query(items)).replace(kCourseServiceBaseUrl, standin_.CourseBase());
    return FetchJson([&](LiveHttp_v2* http) { http->Get(url, course_service::kRequestTimeoutMs); });
  }

  // The form is taken by value, so the added fields and the signature stay out of the caller's
  // copy. Signing comes last because a field changed afterwards no longer matches the signature.
  // Pass `sign` as false to send a form that the server must refuse.
  QJsonObject LoginPost(const QString& path, login_service::Form form, bool sign = true) {
    login_service::AddCommonFields(&form);
    if (sign) login_service::SignForm(&form);
    return FetchJson([&](LiveHttp_v2* http) {
      http->Post(standin_.LoginBase() + path, form, login_service::kRequestTimeoutMs);
    });
  }

  // A member rather than a static: gtest builds a new fixture object for a test, and with it a new
  // StandinProcess. The exact count of hidden courses and the search through the log lines both
  // count on no other test's requests being in there.
  client_test::StandinProcess standin_;
};

// Covers both services: a login form altered after signing, and a course query with a made-up
// signature. The form is built by hand here because LoginPost signs as its last step and leaves no
// room for a change in between.
TEST_F(StandinServices, WrongSignIsRefused) {
  login_service::Form form{{"username", "13800000000"}, {"password", "demo1234"}};
  login_service::AddCommonFields(&form);
  login_service::SignForm(&form);
  form["password"] = "other";  // changed after signing
  const QJsonObject reply = FetchJson([&](LiveHttp_v2* http) {
    http->Post(standin_.LoginBase() + "app_user/user_login/", form, login_service::kRequestTimeoutMs);
  });
  EXPECT_EQ(reply.value("flag").toString(), "0");
  EXPECT_EQ(reply.value("infos").toString(), QStringLiteral("签名错误"));

  // Signing in first makes the signature the one thing wrong with the next request. Without a
  // session the refusal would carry login_status 0, as CallsWithoutSessionAreRefused expects, and
  // would prove nothing about the signature.
  ASSERT_TRUE(client_test::LoginToStandin(standin_));
  const QString url = standin_.CourseBase() + "app_course_v1/course_get_info_3/?type=10&php_new_vs=2&id=1001&sign=00";
  const QJsonObject course = FetchJson([&](LiveHttp_v2* http) { http->Get(url, 11000); });
  EXPECT_EQ(course.value("flag").toString(), "0");
  EXPECT_EQ(course.value("login_status").toInt(), 1);  // refused, but not a lost session
}

// One line a request, each starting with its time: sign-ins, course requests
// and refusals say so; no password, signature or session shows.
TEST_F(StandinServices, LogsEachRequestWithItsTime) {
  // These requests produce the outcomes looked up at the end: a course call before sign-in, an
  // unsigned login, a good login, the same course call with a session, and an unknown path. The
  // order matters for the two course calls, which differ in nothing but the session.
  CourseGet("app_course_v1/course_get_info_3/?", {{"php_new_vs", "2"}, {"id", "1001"}});
  LoginPost("app_user/user_login/", {{"username", "13800000000"}, {"password", "wrong-secret"}}, false);
  ASSERT_TRUE(client_test::LoginToStandin(standin_));
  CourseGet("app_course_v1/course_get_info_3/?", {{"php_new_vs", "2"}, {"id", "1001"}});
  Fetch([&](LiveHttp_v2* http) { http->Get(standin_.BaseUrl() + "nothing/here", 11000); });

  QStringList lines;
  QElapsedTimer waited;
  waited.start();
  // The stand-in program writes its lines as it answers; the bound only
  // stops a broken test.
  while ((lines = standin_.LogLines()).size() < 6 && waited.elapsed() < testing_support::kHelperProcessMs)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  // The pattern is anchored at the start and wants milliseconds and a closing Z, so a line without
  // its own time, such as the second half of a message broken in two, fails.
  const QRegularExpression stamp("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}Z standin: ");
  for (const QString& line : lines) {
    EXPECT_TRUE(stamp.match(line).hasMatch()) << line.toStdString();
    // "sign=" also catches a query string logged along with its path; the expected lines below end
    // the path at its last slash. The two passwords cover the refused and the accepted sign-in.
    for (const char* secret : {"wrong-secret", "demo1234", "sign=", "VSESSION", "13800000000"})
      EXPECT_FALSE(line.contains(secret)) << line.toStdString();
  }
  const QString joined = lines.join('\n');
  const QString course = "course request GET /course/app_course_v1/course_get_info_3/: ";
  // The lines are searched in the joined text, so this checks that the outcomes are present, not
  // their order, and extra lines do no harm.
  for (const QString& expected :
       {course + "refused: no session", QString("sign-in POST /login/app_user/user_login/: refused: wrong signature"),
        QString("sign-in POST /login/app_user/user_login/: answered"), course + "answered",
        QString("request GET /nothing/here: refused: HTTP 404")})
    EXPECT_TRUE(joined.contains(expected)) << expected.toStdString() << "\n" << joined.toStdString();
}

// Uses the three reply forms for a missing session: course calls answer flag "0" with login_status
// 0, account calls flag "0", and get_im_info a status of "n" in place of a flag. The requests are
// properly signed, so the signature is not what gets them refused.
TEST_F(StandinServices, CallsWithoutSessionAreRefused) {
  const QJsonObject course = CourseGet("app_course_v1/course_get_info_3/?", {{"php_new_vs", "2"}, {"id", "1001"}});
  EXPECT_EQ(course.value("flag").toString(), "0");
  EXPECT_EQ(course.value("login_status").toInt(), 0);
  const QJsonObject account = LoginPost("app_user/update_user_nickname/", {{"nickname", "n"}});
  EXPECT_EQ(account.value("flag").toString(), "0");
  const QString query = BuildQuery({{"php_new_123sid", ""}, {"php_new_vs", "2"}, {"type", "10"}});
  const QJsonObject im = FetchJson([&](LiveHttp_v2* http) {
    http->Get(standin_.LoginBase() + "app_user/get_im_info/?" + login_service::SignedQuery(query), 11000);
  });
  EXPECT_EQ(im.value("status").toString(), "n");
}

TEST_F(StandinServices, LoginReplyShapes) {
  const QJsonObject wrong = LoginPost("app_user/user_login/", {{"username", "13800000000"}, {"password", "x"}});
  EXPECT_EQ(wrong.value("flag").toString(), "0");
  EXPECT_FALSE(wrong.value("infos").toString().isEmpty());

  const QJsonObject ok = LoginPost("app_user/user_login/", {{"username", "13800000000"}, {"password", "demo1234"}, {"v", "3.2.0"}});
  ASSERT_EQ(ok.value("flag").toString(), "1");
  const QJsonObject data = ok.value("data").toObject();
  // toString gives an empty string for a missing key and also for a JSON number, so this demands
  // text values: a uid sent as 7 instead of "7" would fail.
  for (const char* key : {"uid", "nickname", "phone", "head_portrait", "head_number"})
    EXPECT_FALSE(data.value(key).toString().isEmpty()) << key;
  EXPECT_TRUE(data.value("head_portrait").toString().startsWith(standin_.BaseUrl()));

  const QString query = BuildQuery({{"php_new_123sid", ""}, {"php_new_vs", "2"}, {"type", "10"}});
  const QJsonObject im = FetchJson([&](LiveHttp_v2* http) {
    http->Get(standin_.LoginBase() + "app_user/get_im_info/?" + login_service::SignedQuery(query), 11000);
  });
  EXPECT_EQ(im.value("status").toString(), "y");
  for (const char* key : {"accid", "token", "appkey"})
    EXPECT_FALSE(im.value("data").toObject().value(key).toString().isEmpty()) << key;

  const auto existence = Fetch([&](LiveHttp_v2* http) {
    http->Post(standin_.LoginBase() + "foreusertest/existence/",
               {{"php_new_vs", "2"}, {"type", "10"}, {"name", "username"}, {"param", "13900000000"}, {"exis", "2"}}, 11000);
  });
  // This reply comes wrapped in parentheses, so it is not plain JSON and FetchJson is not used.
  // The raw body goes through the client's own ReadReply, which shows that the client can unwrap
  // it.
  EXPECT_TRUE(existence.body.startsWith('(') && existence.body.endsWith(')'));
  EXPECT_EQ(login_service::ReadReply(login_service::Envelope::kStatus, existence.ok, existence.body, "X").outcome,
            login_service::Outcome::kSuccess);

  const auto recode = Fetch([&](LiveHttp_v2* http) {
    http->Post(standin_.LoginBase() + "send_message/setphonezc/", {{"user", "13900000000"}, {"msgpic", "2468"}}, 11000);
  });
  EXPECT_EQ(login_service::ReadReply(login_service::Envelope::kRecode, recode.ok, recode.body, "X").outcome,
            login_service::Outcome::kSuccess);

  const auto picture = Fetch([&](LiveHttp_v2* http) { http->Get(standin_.LoginBase() + "send_message/seccode/?1797000000", 11000); });
  // fromData yields a null image for bytes it cannot decode, so an error page sent in place of the
  // picture fails here.
  EXPECT_FALSE(QImage::fromData(picture.body).isNull());
}

TEST_F(StandinServices, CourseReplyShapes) {
  ASSERT_TRUE(client_test::LoginToStandin(standin_));
  // Taken before the list is requested; together with `now` further down it brackets the moments
  // at which both replies were made.
  const qint64 list_asked = QDateTime::currentSecsSinceEpoch();
  const QJsonObject list = CourseGet("app_course_v1/course_get_users_2/?",
                                     {{"lessnum", "3"}, {"php_new_vs", "2"}, {"page", "1"}, {"limit", "20"}, {"is_expired", "", true}});
  ASSERT_EQ(list.value("flag").toString(), "1");
  const QJsonArray courses = list.value("data").toObject().value("course_list").toArray();
  ASSERT_FALSE(courses.isEmpty());
  const QJsonObject course = courses[0].toObject();
  for (const char* key : {"id", "title", "course_validity", "lessonnum", "istop", "is_expired", "image_s", "source_id"})
    EXPECT_TRUE(course.contains(key)) << key;
  EXPECT_TRUE(course.value("latest_live").isArray());

  const QJsonObject exclusive = CourseGet("app_course_v1/my_tolb_courses_2/?",
                                          {{"lessnum", "3"}, {"php_new_vs", "2"}, {"page", "1"}, {"limit", "20"}});
  EXPECT_TRUE(exclusive.value("data").isArray());

  const QString id = course.value("id").toString();
  const QJsonObject hide = CourseGet("app_course_v1/addhide/?", {{"php_new_vs", "2"}, {"course_id", id}, {"buffer", "", true}});
  EXPECT_EQ(hide.value("flag").toString(), "1");
  const QJsonObject hidden = CourseGet("app_course_v1/course_hide_users/?",
                                       {{"lessnum", "3"}, {"php_new_vs", "2"}, {"page", "1"}, {"limit", "20"}, {"addtype", "2"}});
  const QJsonArray hidden_list = hidden.value("data").toObject().value("course_list").toArray();
  ASSERT_EQ(hidden_list.size(), 1);
  EXPECT_EQ(hidden_list[0].toObject().value("id").toString(), id);

  const QJsonObject details = CourseGet("app_course_v1/course_get_info_3/?", {{"php_new_vs", "2"}, {"id", id}});
  for (const char* key : {"id", "title", "subtitle", "lesson_num", "source_id", "image", "course_validity", "qq_group"})
    EXPECT_TRUE(details.value("data").toObject().contains(key)) << key;

  // The demo course's lessons: its running live leads them.
  const QJsonObject lessons = CourseGet("app_lesson_v1/lesson_get_course_list_2/?",
                                        {{"php_new_vs", "2"}, {"show_all_course", "1"}, {"course_id", "1001"}});
  EXPECT_TRUE(lessons.value("data").toObject().value("lessons").isArray());
  EXPECT_TRUE(lessons.value("data").toObject().value("latest_live_array").isArray());
  // Fixture times follow the clock: the first latest live is running now.
  const QJsonObject running = lessons.value("data").toObject().value("latest_live_array").toArray().first().toObject();
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  EXPECT_LT(running.value("live_start_time").toString().toLongLong(), now);
  EXPECT_GT(running.value("live_end_time").toString().toLongLong(), now);
  // One clock: the list shows the demo course's running live at the time its
  // details give the running lesson (the replies are as far apart as the
  // requests between them took, seconds on a loaded machine).
  const qint64 apart = now - list_asked + 1;
  // Counts the matches because the loops below skip whatever does not fit: if course 1001 or its
  // running live were missing, no comparison would run and the test would pass without having
  // checked anything.
  int running_in_list = 0;
  for (const QJsonValue& listed : courses) {
    if (listed.toObject().value("id").toString() != "1001") continue;
    for (const QJsonValue& live : listed.toObject().value("latest_live").toArray()) {
      if (live.toObject().value("status").toString() != "3") continue;
      ++running_in_list;
      for (const char* key : {"live_start_time", "live_end_time"})
        EXPECT_NEAR(live.toObject().value(key).toString().toLongLong(), running.value(key).toString().toLongLong(), apart)
            << key;
    }
  }
  EXPECT_EQ(running_in_list, 1);

  const QJsonObject lesson = CourseGet("app_lesson_v1/lesson_get_info/?", {{"php_new_vs", "2"}, {"client_type", "ios"},
                                                                          {"lesson_id", "701"}, {"course_id", id}, {"in_pack", "0"}});
  EXPECT_FALSE(lesson.value("data").toObject().value("map").toString().isEmpty());

  const QJsonObject appraisals = CourseGet("app_appraisal_v1/appraisal_get_list/?",
                                           {{"php_new_vs", "2"}, {"course_id", id}, {"page", "1"}, {"limit", "5"}, {"star", "", true}});
  const QJsonObject data = appraisals.value("data").toObject();
  // The limit asked for is 5, so a full page must come back; the demo course needs at least that
  // many appraisals.
  EXPECT_EQ(data.value("list").toArray().size(), 5);
  EXPECT_TRUE(data.value("star_grade").toObject().contains("5"));
  EXPECT_FALSE(data.value("total").toString().isEmpty());

  QMap<QString, QString> form{{"course_id", id}, {"star", "5"}, {"anonymous", "0"}, {"client_type", "ios"},
                              {"php_new_vs", "2"}, {"type", "10"}};
  // Signed once the form is complete, and with the course service's own SignForm. LoginPost would
  // add the login service's common fields and use that service's signature.
  course_service::SignForm(&form);
  const QJsonObject added = FetchJson([&](LiveHttp_v2* http) {
    http->Post(standin_.CourseBase() + "app_appraisal_v1/appraisal_add/?", form, 11000);
  });
  EXPECT_EQ(added.value("flag").toString(), "1");
}

}  // namespace

namespace {

// Times travel as decimal strings. A missing key, a JSON number or text that is not a number all
// read as 0, which the callers see as a time long past.
qint64 Seconds(const QJsonObject& row, const char* key) { return row.value(key).toString().toLongLong(); }

// The state a course card's live shows ("3" running, "2" starting within the
// hour, "1" later) for its times; "" for an ended live, which no card shows.
QString CardState(const QJsonObject& live, qint64 now) {
  const qint64 start = Seconds(live, "live_start_time");
  if (start < now && now < Seconds(live, "live_end_time")) return "3";
  if (start <= now) return "";
  // With now at 10000, a start at 13599 is 3599 seconds away and gives "2", while a start at 13600
  // gives "1".
  return start - now < 3600 ? "2" : "1";
}

// Every lesson record of a lesson-list reply's tree, by id, and whether
// each unit's lessons came in time order.
QMap<QString, QJsonObject> TreeLessons(const QJsonArray& chapters, bool* in_time_order) {
  // The tree has three levels: chapters, the units in a chapter's "list", and the lessons in a
  // unit's "list". An id that occurs twice keeps its last record.
  QMap<QString, QJsonObject> lessons;
  *in_time_order = true;
  for (const QJsonValue& chapter : chapters) {
    for (const QJsonValue& unit : chapter.toObject().value("list").toArray()) {
      // Starts over for each unit, so order is checked within a unit and not across units. Equal
      // starts are in order; starts of 100, 200 and 150 clear the flag at 150, and it stays
      // cleared for the rest of the tree.
      qint64 last = 0;
      for (const QJsonValue& value : unit.toObject().value("list").toArray()) {
        const QJsonObject lesson = value.toObject();
        *in_time_order = *in_time_order && Seconds(lesson, "live_start_time") >= last;
        last = Seconds(lesson, "live_start_time");
        lessons.insert(lesson.value("id").toString(), lesson);
      }
    }
  }
  return lessons;
}

}  // namespace

// What a course card lists and what the course's details then show agree:
// the same lives with the same titles, times and states, in time order on
// both, each also a lesson of the course's tree, and the tree's units in
// time order with no live running or due today that the card leaves out.
TEST_F(StandinServices, CourseListAndDetailsAgree) {
  ASSERT_TRUE(client_test::LoginToStandin(standin_));
  // The course list, asked for again before each course's lessons: both
  // replies' times then lie between `asked` and `now`.
  auto courses = [this] {
    // The limit of 100 is meant to bring the courses back in one page; a course beyond it would
    // not be compared.
    return CourseGet("app_course_v1/course_get_users_2/?",
                     {{"lessnum", "3"}, {"php_new_vs", "2"}, {"page", "1"}, {"limit", "100"}, {"is_expired", "", true}})
        .value("data")
        .toObject()
        .value("course_list")
        .toArray();
  };
  QStringList ids;
  for (const QJsonValue& course : courses())
    if (course.toObject().value("source_id").toString() != "2")  // evaluations only: no lessons
      ids.append(course.toObject().value("id").toString());
  // A floor on the number of courses, so that an empty or shortened list cannot let the loop below
  // pass with little or no work.
  ASSERT_GE(ids.size(), 20);
  int lives_seen = 0;
  for (const QString& id : ids) {
    SCOPED_TRACE(id.toStdString());
    const qint64 asked = QDateTime::currentSecsSinceEpoch();
    QJsonObject course;
    // If the course is gone from the second list, `course` stays empty, its card counts as having
    // no lives, and the details must then show none either.
    for (const QJsonValue& listed : courses())
      if (listed.toObject().value("id").toString() == id) course = listed.toObject();
    const QJsonObject data = CourseGet("app_lesson_v1/lesson_get_course_list_2/?",
                                       {{"php_new_vs", "2"}, {"show_all_course", "1"}, {"course_id", id}})
                                 .value("data")
                                 .toObject();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 apart = now - asked + 1;
    const QJsonArray card = course.value("latest_live").toArray();
    const QJsonArray latest = data.value("latest_live_array").toArray();
    bool tree_in_order = false;
    const QMap<QString, QJsonObject> tree = TreeLessons(data.value("lessons").toArray(), &tree_in_order);
    EXPECT_TRUE(tree_in_order) << "a unit's lessons are not in time order";
    // Fatal because the loop below indexes `latest` with the card's positions. With equal sizes
    // and matching ids at each position, the two lists hold the same lives in the same order.
    ASSERT_EQ(latest.size(), card.size());
    QSet<QString> card_ids;
    for (int i = 0; i < card.size(); ++i) {
      const QJsonObject live = card[i].toObject();
      const QJsonObject lesson = latest[i].toObject();
      const QString live_id = live.value("id").toString();
      SCOPED_TRACE(live_id.toStdString());
      card_ids.insert(live_id);
      ++lives_seen;
      if (i > 0) {
        EXPECT_GE(Seconds(live, "live_start_time"), Seconds(card[i - 1].toObject(), "live_start_time"));
      }
      // The expected state is worked out from the live's own times at `now`, slightly after the
      // server chose it, so fixture times should keep clear of the points where a state changes.
      EXPECT_EQ(live.value("status").toString(), CardState(live, now));
      EXPECT_EQ(lesson.value("id").toString(), live_id);
      EXPECT_EQ(lesson.value("live_status").toString(), live.value("status").toString());
      ASSERT_TRUE(tree.contains(live_id)) << "the card's live is no lesson of the course";
      // Checks the live against both of its records in the details reply, the one in
      // latest_live_array and the one in the tree. The ASSERT above guarantees that the tree
      // lookup finds a record.
      for (const QJsonObject& shown : {lesson, tree.value(live_id)}) {
        EXPECT_EQ(shown.value("name").toString(), live.value("title").toString());
        for (const char* key : {"live_start_time", "live_end_time"})
          EXPECT_NEAR(Seconds(shown, key), Seconds(live, key), apart) << key;
      }
    }
    // The opposite direction to the loop above: that one shows that the card's lives are in the
    // tree, this one that the tree holds no near live the card omits.
    for (const QJsonObject& lesson : tree) {
      // A running lesson counts too, since its start minus now is negative. For one still to come
      // the limit is 12 hours: a start 43199 seconds away counts, one at 43200 does not. A missing
      // "replay" reads as 0 and counts as no replay.
      const bool live_today = lesson.value("lesson_type").toString() == "2" &&
                              lesson.value("replay").toString().toInt() <= 0 && Seconds(lesson, "live_end_time") > now &&
                              Seconds(lesson, "live_start_time") - now < 12 * 3600;
      if (live_today) {
        EXPECT_TRUE(card_ids.contains(lesson.value("id").toString()))
            << "lesson " << lesson.value("id").toString().toStdString() << " is live soon but not on the card";
      }
    }
  }
  // Guards against cards without lives, for which the comparisons above would not run at all.
  EXPECT_GE(lives_seen, 9);
}

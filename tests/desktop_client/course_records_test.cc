/*
 * Checks how a course's JSON becomes a LiveCourse, and how such records are copied and released,
 * with no page or server involved. CourseJson supplies a complete record, a test overrides the
 * keys it cares about, and ReadLiveCourse converts the result. The courses read are raw pointers,
 * so they are kept in a list and handed to DeleteCourses at the end. Query removal for picture
 * addresses is also tested on its own.
 */
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QVariant>

#include "study/live_records.h"
#include "study/study_record_reader.h"
#include "study_test_support.h"

namespace {

using study_test::CourseJson;
using study_test::LiveJson;

// One row of the conversion table. The function picks or formats the value to compare, so fields
// of different shapes share one loop.
struct CourseCase {
  const char* name;
  QJsonObject overrides;
  std::function<QString(const LiveCourse&)> field;
  QString expected;
};

// Uses the local time zone, so expected dates are computed rather than written out: instant 0 is
// 1970.01.01 in UTC but 1969.12.31 to the west of it.
QString LocalDate(uint seconds, const char* pattern) { return QDateTime::fromTime_t(seconds).toString(pattern); }

TEST(CourseRecords, ConversionTable) {
  // Shows which lives were kept and in what order: a with 3, b with 0 and c with 1 give "3:a,1:c".
  auto statuses = [](const LiveCourse& c) {
    QStringList out;
    for (const LatestLive* live : c.latest_live) out << live->status + ":" + live->id;
    return out.join(',');
  };
  // A numeric is_expired turns into text, while a number under lessonnum reads as empty. The
  // validity date is worked out from course_validity even when the record brings its own
  // course_validity_new, and "soon" counts as 0.
  const CourseCase cases[] = {
      {"lives other than 3, 2, 1 are dropped",
       {{"latest_live", QJsonArray{LiveJson("a", "3"), LiveJson("b", "0"), LiveJson("c", "1")}}}, statuses,
       "3:a,1:c"},
      {"status 2 kept, 4 dropped", {{"latest_live", QJsonArray{LiveJson("a", "4"), LiveJson("b", "2")}}}, statuses,
       "2:b"},
      {"is_expired as number", {{"is_expired", 1}}, [](const LiveCourse& c) { return c.is_expired; }, "1"},
      {"is_expired as text", {{"is_expired", "1"}}, [](const LiveCourse& c) { return c.is_expired; }, "1"},
      {"is_expired other text", {{"is_expired", "abc"}}, [](const LiveCourse& c) { return c.is_expired; }, "abc"},
      {"validity 0 is the date of instant 0", {{"course_validity", "0"}, {"course_validity_new", "2030.01.01"}},
       [](const LiveCourse& c) { return c.course_validity_new; }, LocalDate(0, "yyyy.MM.dd")},
      {"validity not a number", {{"course_validity", "soon"}},
       [](const LiveCourse& c) { return c.course_validity_new; }, LocalDate(0, "yyyy.MM.dd")},
      {"validity formatted", {{"course_validity", "1814280000"}},
       [](const LiveCourse& c) { return c.course_validity_new; }, LocalDate(1814280000, "yyyy.MM.dd")},
      {"picture query removed", {{"image_s", "http://h/p/a.jpg?x=1"}}, [](const LiveCourse& c) { return c.image_s; },
       "http://h/p/a.jpg"},
      {"picture without query", {{"image_s", "http://h/p/b.png"}}, [](const LiveCourse& c) { return c.image_s; },
       "http://h/p/b.png"},
      {"number under a text key", {{"lessnum", 12}, {"lessonnum", 12}},
       [](const LiveCourse& c) { return c.lessonnum; }, ""},
      {"hidden marker comes from the page", {}, [](const LiveCourse& c) { return c.hidden_marker; }, "1"},
      {"title", {{"title", QStringLiteral("一级建造师")}}, [](const LiveCourse& c) { return c.title; },
       QStringLiteral("一级建造师")},
      {"live times as hh:mm", {{"latest_live", QJsonArray{LiveJson("a", "3")}}},
       [](const LiveCourse& c) { return c.latest_live.value(0)->live_start_hhmm + "-" + c.latest_live.value(0)->live_end_hhmm; },
       LocalDate(1797000000, "hh:mm") + "-" + LocalDate(1797005400, "hh:mm")},
  };
  for (const CourseCase& c : cases) {
    const QJsonObject json = CourseJson("7", c.overrides);
    // The second argument is the hidden marker, which the caller supplies and the JSON does not.
    // The check after it does not end the test on failure, so the course is still released.
    QList<LiveCourse*> owned{study_records::ReadLiveCourse(json, "1")};
    EXPECT_EQ(c.field(*owned.first()), c.expected) << c.name;
    DeleteCourses(&owned);
  }
}

// Without the key the course counts as not expired: "0", not an empty text.
TEST(CourseRecords, MissingExpiredReadsZero) {
  QJsonObject json = CourseJson("7");
  json.remove("is_expired");
  QList<LiveCourse*> owned{study_records::ReadLiveCourse(json, "")};
  EXPECT_EQ(owned.first()->is_expired, "0");
  EXPECT_EQ(owned.first()->hidden_marker, "");
  DeleteCourses(&owned);
}

// Copying a LiveCourse, also through a QVariant, copies the pointers to its lives and not the
// lives. The copy owns nothing, so the pointers are compared before DeleteCourses runs.
TEST(CourseRecords, CopiesShareLivesAndVariantsGiveDefaults) {
  QList<LiveCourse*> owned{
      study_records::ReadLiveCourse(CourseJson("7", {{"latest_live", QJsonArray{LiveJson("a", "3")}}}), "")};
  const QVariant variant = QVariant::fromValue(*owned.first());
  const LiveCourse copy = qvariant_cast<LiveCourse>(variant);
  ASSERT_EQ(copy.latest_live.size(), 1);
  EXPECT_EQ(copy.latest_live.first(), owned.first()->latest_live.first());
  DeleteCourses(&owned);
  EXPECT_TRUE(owned.isEmpty());

  // An empty QVariant converts to a default-built LiveCourse, so these are the values a reader
  // gets from a role without data: shown, with its buttons enabled.
  const LiveCourse empty = qvariant_cast<LiveCourse>(QVariant());
  EXPECT_TRUE(empty.shown);
  EXPECT_FALSE(empty.title_wrapped);
  EXPECT_TRUE(empty.row_kind.isEmpty());
  EXPECT_TRUE(empty.id.isEmpty());
  for (bool flag : {empty.delete_enabled, empty.hide_enabled, empty.unhide_enabled, empty.top_enabled,
                    empty.untop_enabled, empty.learn_enabled, empty.spare_enabled, empty.enter1_enabled,
                    empty.enter2_enabled, empty.enter3_enabled})
    EXPECT_TRUE(flag);
}

// The question mark goes with the query, and several parameters go together. In the last case the
// query decodes to x={q}, which is not how the address spells it, so the address stays whole.
TEST(CourseRecords, QueryRemoval) {
  struct Case {
    const char* url;
    const char* expected;
  };
  const Case cases[] = {
      {"http://h/a.jpg?x=1", "http://h/a.jpg"},
      {"http://h/a.jpg?x=1&y=2", "http://h/a.jpg"},
      {"http://h/a.jpg", "http://h/a.jpg"},
      {"", ""},
      // A query whose written form differs from the decoded one keeps it.
      {"http://h/a.jpg?x=%7Bq%7D", "http://h/a.jpg?x=%7Bq%7D"},
  };
  for (const Case& c : cases) EXPECT_EQ(study_records::WithoutQuery(c.url), QString(c.expected)) << c.url;
}

}  // namespace

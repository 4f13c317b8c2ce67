/*
 * Answers the course, lesson and appraisal requests from fixture JSON that stays as it was read.
 * What a user changes (pinned, hidden and deleted courses) is kept in sets of course ids, which
 * CourseList lays over the fixture rows each time it builds a page. Course cards and the lesson
 * tree take their lives from the same rows in the same time order, so both show the same lives.
 */
#include "standin_course_service.h"

#include <algorithm>

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>

#include "standin_replies.h"

namespace standin {

namespace {

// Seconds from now to a fixture time ("{now-1200}", or seconds since 1970).
qint64 SecondsFromNow(const QString& time) {
  // Both forms become an offset, so that they can be compared: "{now-1200}" gives -1200, "{now}"
  // captures nothing and gives 0, and a fixed time 60 seconds ahead gives 60. Text that is no
  // number counts as 1970 and sorts far in the past.
  static const QRegularExpression kNow(QStringLiteral("^\\{now([+-][0-9]+)?\\}$"));
  const QRegularExpressionMatch match = kNow.match(time);
  if (match.hasMatch()) return match.captured(1).toLongLong();
  return time.toLongLong() - QDateTime::currentSecsSinceEpoch();
}

// Rows by their start, the earliest first; rows that start together keep
// their fixture order.
QJsonArray InTimeOrder(const QJsonArray& rows) {
  QList<QJsonValue> sorted(rows.begin(), rows.end());
  std::stable_sort(sorted.begin(), sorted.end(), [](const QJsonValue& a, const QJsonValue& b) {
    return SecondsFromNow(a.toObject().value("live_start_time").toString()) <
           SecondsFromNow(b.toObject().value("live_start_time").toString());
  });
  QJsonArray out;
  for (const QJsonValue& row : sorted) out.append(row);
  return out;
}

// A live of a course card as the lesson record the course's details list:
// the same id, title, times and state.
QJsonObject LessonOfLive(const QJsonObject& live) {
  // "number" stays empty here, as it depends on the place in the list; LessonList fills it in.
  return QJsonObject{{"id", live.value("id")},
                     {"name", live.value("title")},
                     {"type", "lesson"},
                     {"number", ""},
                     {"lesson_type", "2"},
                     {"media_id", ""},
                     {"live_start_time", live.value("live_start_time")},
                     {"live_end_time", live.value("live_end_time")},
                     {"live_status", live.value("status")},
                     {"is_free", "0"},
                     {"in_pack", "0"},
                     {"replay", "0"},
                     {"learn_status", "0"},
                     {"video_length", ""},
                     {"video_size", "0"},
                     {"handout_id", ""},
                     {"material_size", "0"},
                     {"material_type", ""},
                     {"answer_id", "0"},
                     {"old_or_new", "1"},
                     {"exam_type", "1"}};
}

}  // namespace

// The fixtures' "istop" only gives the first state: from here on pinned_ decides, and CourseList
// writes "istop" anew from it.
StandinCourseService::StandinCourseService(const QJsonObject& fixtures) : fixtures_(fixtures) {
  for (const QJsonValue& value : fixtures_.value("courses").toArray()) {
    const QJsonObject course = value.toObject();
    if (course.value("istop").toString() == "1") pinned_.insert(course.value("id").toString());
  }
}

// The appraisal is accepted but not stored, so AppraisalList goes on giving the fixture's rows.
QJsonObject StandinCourseService::Post(const QByteArray& route, const Form&) {
  if (route == "app_appraisal_v1/appraisal_add/") return FlagReply(true, QStringLiteral("评价成功"));
  return FlagReply(false, QStringLiteral("不支持的请求"));
}

QJsonObject StandinCourseService::Get(const QByteArray& route, const Form& query) {
  const QString course_id = query.value("course_id");
  if (route == "app_course_v1/course_get_users_2/" || route == "app_course_v1/my_tolb_courses_2/" ||
      route == "app_course_v1/course_hide_users/")
    return CourseList(route, query);
  if (route == "app_course_v1/addhide/" || route == "app_course_v1/addtop/") {
    // "buffer" "1" takes the mark away, anything else sets it.
    QSet<QString>& marked = route == "app_course_v1/addhide/" ? hidden_ : pinned_;
    // Both marks are sets, so setting one twice or removing one that is not there changes nothing.
    if (query.value("buffer") == "1")
      marked.remove(course_id);
    else
      marked.insert(course_id);
    return FlagReply(true, QStringLiteral("操作成功"));
  }
  if (route == "app_course_v1/course_del_user/") {
    // No route takes this back; the course stays out of both the usual and the hidden list.
    deleted_.insert(course_id);
    return FlagReply(true, QStringLiteral("删除成功"));
  }
  // The course is named by "id" here, not by "course_id" as in the routes around it.
  if (route == "app_course_v1/course_get_info_3/") {
    const QJsonObject details = fixtures_.value("course_details").toObject();
    if (!details.contains(query.value("id"))) return FlagReply(false, QStringLiteral("课程不存在"));
    return FlagReply(true, "", details.value(query.value("id")));
  }
  if (route == "app_lesson_v1/lesson_get_course_list_2/") return FlagReply(true, "", LessonList(course_id));
  if (route == "app_lesson_v1/lesson_get_info/") return FlagReply(true, "", fixtures_.value("lesson_info"));
  if (route == "app_appraisal_v1/appraisal_get_list/") return AppraisalList(query);
  return FlagReply(false, QStringLiteral("不支持的请求"));
}

QJsonObject StandinCourseService::CourseList(const QByteArray& route, const Form& query) {
  // At most five pinned courses; "topmun" says how many more may be pinned.
  constexpr int kPinLimit = 5;
  // A missing or unreadable number reads as 0 and is raised to 1, so a request without "limit"
  // gets one row a page; a limit of 500 is cut to 100.
  const int page = qMax(1, query.value("page").toInt());
  const int limit = qBound(1, query.value("limit").toInt(), 100);
  const bool hidden_list = route.contains("course_hide_users");
  const QString is_expired = query.value("is_expired");
  // Two pinned courses give "3"; with more than five pinned it stays at "0" and does not go
  // negative.
  const QString topmun = QString::number(qMax(0, kPinLimit - pinned_.size()));
  QJsonArray pinned, others;
  for (const QJsonValue& value : fixtures_.value("courses").toArray()) {
    QJsonObject course = value.toObject();
    const QString id = course.value("id").toString();
    // One test serves both lists: the hidden list keeps only hidden courses, the others only those
    // not hidden.
    if (deleted_.contains(id) || hidden_.contains(id) != hidden_list) continue;
    // The fixtures may hold this as text or as a number; both become text, to compare with the
    // query.
    const QString expired = course.value("is_expired").isString() ? course.value("is_expired").toString()
                                                                  : QString::number(course.value("is_expired").toInt());
    if (!is_expired.isEmpty() && expired != is_expired) continue;
    course.insert("latest_live", InTimeOrder(course.value("latest_live").toArray()));
    course.insert("istop", pinned_.contains(id) ? "1" : "0");
    course.insert("topmun", topmun);
    (pinned_.contains(id) ? pinned : others).append(course);
  }
  // Pinned courses go first before the pages are cut, so that they lead the whole list and not
  // each page.
  QJsonArray selected = pinned;
  for (const QJsonValue& course : others) selected.append(course);
  QJsonArray page_items;
  // Page 2 with a limit of 10 takes rows 10 to 19; a page past the end is empty.
  for (int i = (page - 1) * limit; i < selected.size() && i < page * limit; ++i) page_items.append(selected[i]);
  // This route replies with the bare array, the other two with an object that also has "topmun".
  if (route.contains("my_tolb_courses_2")) return FlagReply(true, "", page_items);
  return FlagReply(true, "", QJsonObject{{"topmun", topmun}, {"course_list", page_items}});
}

// The lesson tree is the same for every course; only the lives put into it depend on the id. An
// unknown id gets the tree without lives.
QJsonObject StandinCourseService::LessonList(const QString& course_id) const {
  // The course's lives are those its card shows: its latest lives and, in
  // the tree, lessons of its first unit.
  QJsonArray latest;
  for (const QJsonValue& value : fixtures_.value("courses").toArray()) {
    if (value.toObject().value("id").toString() != course_id) continue;
    for (const QJsonValue& live : InTimeOrder(value.toObject().value("latest_live").toArray())) {
      QJsonObject lesson = LessonOfLive(live.toObject());
      // Counts within the latest lives alone; the copies put into the tree are numbered again
      // there.
      lesson.insert("number", QString::number(latest.size() + 1));
      latest.append(lesson);
    }
  }
  QJsonObject list = fixtures_.value("lessons").toObject();
  QJsonArray chapters = list.value("lessons").toArray();
  // Each level taken out of the JSON is a copy, so a changed lesson, unit and chapter must be put
  // back into its array, from the inside out, or the change is lost.
  for (int c = 0; c < chapters.size(); ++c) {
    QJsonObject chapter = chapters[c].toObject();
    QJsonArray units = chapter.value("list").toArray();
    // Starts again with each chapter and runs on across its units: units of two and three lessons
    // get 1 to 2 and 3 to 5.
    int number = 0;
    for (int u = 0; u < units.size(); ++u) {
      QJsonObject unit = units[u].toObject();
      QJsonArray lessons = unit.value("list").toArray();
      // Added before the sort below, so that the lives take their place by time among the unit's
      // own lessons.
      if (c == 0 && u == 0)
        for (const QJsonValue& live : latest) lessons.append(live);
      // Each unit's lessons in time order, numbered through the chapter.
      lessons = InTimeOrder(lessons);
      for (int l = 0; l < lessons.size(); ++l) {
        QJsonObject lesson = lessons[l].toObject();
        lesson.insert("number", QString::number(++number));
        lessons[l] = lesson;
      }
      unit.insert("list", lessons);
      units[u] = unit;
    }
    chapter.insert("list", units);
    chapters[c] = chapter;
  }
  list.insert("latest_live_array", latest);
  list.insert("lessons", chapters);
  return list;
}

// The total and the counts by star cover all appraisals; "star" narrows only the list. With stars
// 5, 5 and 3 and a query for "3", the total is "3", the counts are "2" for 5 and "1" for 3, and
// the list has one row.
QJsonObject StandinCourseService::AppraisalList(const Form& query) {
  const int page = qMax(1, query.value("page").toInt());
  const int limit = qBound(1, query.value("limit").toInt(), 100);
  const QString star = query.value("star");
  QJsonArray all;
  QJsonObject grade{{"1", "0"}, {"2", "0"}, {"3", "0"}, {"4", "0"}, {"5", "0"}};
  const QJsonArray appraisals = fixtures_.value("appraisals").toArray();
  for (const QJsonValue& value : appraisals) {
    const QString s = value.toObject().value("star").toString();
    grade.insert(s, QString::number(grade.value(s).toString().toInt() + 1));
    if (star.isEmpty() || s == star) all.append(value);
  }
  QJsonArray list;
  for (int i = (page - 1) * limit; i < all.size() && i < page * limit; ++i) list.append(all[i]);
  return FlagReply(true, "",
                   QJsonObject{{"total", QString::number(appraisals.size())}, {"star_grade", grade}, {"list", list}});
}

}  // namespace standin

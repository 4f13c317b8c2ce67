/*
 * Builds study records from JSON objects. ReadLiveCourse copies the text fields, derives the
 * validity date and picture address, and passes each latest_live entry to ReadLatestLive. Both
 * return heap objects that the caller has to free.
 */
#include "study/study_record_reader.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonValue>
#include <QUrl>

namespace study_records {

namespace {

QString Text(const QJsonObject& object, const char* key) { return object.value(QLatin1String(key)).toString(); }

}  // namespace

QString ExpiredText(const QJsonValue& value) {
  if (value.isString()) return value.toString();
  // The number 1 becomes "1"; a missing key, null or boolean becomes "0", because toInt falls back
  // to 0.
  return QString::number(value.toInt());
}

QString UnixTimeText(const QString& seconds, const QString& pattern) {
  // Empty text still gives a date: 0 in the pattern yyyy.MM.dd is 1970.01.01 in UTC.
  return QDateTime::fromTime_t(seconds.toUInt()).toString(pattern);
}

// "a.png?w=1" becomes "a.png"; with an empty query the text removed is just "?".
QString WithoutQuery(const QString& url) { return QString(url).remove("?" + QUrl(url).query()); }

LatestLive* ReadLatestLive(const QJsonObject& json) {
  const QString status = Text(json, "status");
  // Tested before the allocation, so a rejected live leaves nothing to free.
  if (status != "3" && status != "2" && status != "1") return nullptr;
  auto* live = new LatestLive;
  live->live_end_time = Text(json, "live_end_time");
  live->live_start_time = Text(json, "live_start_time");
  live->live_end_hhmm = UnixTimeText(live->live_end_time, "hh:mm");
  live->live_start_hhmm = UnixTimeText(live->live_start_time, "hh:mm");
  live->title = Text(json, "title");
  live->id = Text(json, "id");
  live->status = status;
  return live;
}

LiveCourse* ReadLiveCourse(const QJsonObject& json, const QString& hidden_marker) {
  auto* course = new LiveCourse;
  course->id = Text(json, "id");
  course->title = Text(json, "title");
  course->exam_type = Text(json, "exam_type");
  course->course_start_date = Text(json, "course_start_date");
  course->course_validity = Text(json, "course_validity");
  course->course_monthly = Text(json, "course_monthly");
  course->preferential = Text(json, "preferential");
  course->lessonnum = Text(json, "lessonnum");
  course->typejob_pid = Text(json, "typejob_pid");
  course->istop = Text(json, "istop");
  course->hidden_marker = hidden_marker;
  course->course_start_date_new = Text(json, "course_start_date_new");
  course->course_validity_new = UnixTimeText(course->course_validity, "yyyy.MM.dd");
  course->is_expired = ExpiredText(json.value("is_expired"));
  course->remaining_time = Text(json, "remaining_time");
  course->course_monthly_new = Text(json, "course_monthly_new");
  course->source_id = Text(json, "source_id");
  course->wx_url = Text(json, "wx_url");
  for (const QJsonValue& value : json.value("latest_live").toArray()) {
    // Skipping null results keeps latest_live free of null pointers. An entry that is no object
    // reads as an empty one, has no status and is dropped too.
    if (LatestLive* live = ReadLatestLive(value.toObject())) course->latest_live.append(live);
  }
  course->image_s = WithoutQuery(Text(json, "image_s"));
  return course;
}

}  // namespace study_records

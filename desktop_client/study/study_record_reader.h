#ifndef STUDY_STUDY_RECORD_READER_H_
#define STUDY_STUDY_RECORD_READER_H_

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include "study/live_records.h"

// Turns course-service reply objects into study records. Every text field
// takes the key's JSON string; a missing key or any other JSON type reads as
// empty text. Pure functions; GUI thread in practice.
namespace study_records {

// `seconds` (decimal Unix seconds; anything else reads as 0) as local time in
// `pattern`.
QString UnixTimeText(const QString& seconds, const QString& pattern);

// `url` with "?" and its query (as QUrl gives it) removed.
QString WithoutQuery(const QString& url);

// The "is_expired" flag of a course object as text: a service sends it as a
// number as often as a text, "1" (or 1) meaning expired.
QString ExpiredText(const QJsonValue& value);

// A live of a course, or null when its "status" is not "3", "2" or "1".
LatestLive* ReadLatestLive(const QJsonObject& live);

// A course with its kept lives, owned by the caller (free with
// DeleteCourses). The cache file of its picture is the caller's to name.
LiveCourse* ReadLiveCourse(const QJsonObject& course, const QString& hidden_marker);

}  // namespace study_records

#endif  // STUDY_STUDY_RECORD_READER_H_

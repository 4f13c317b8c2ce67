#ifndef STANDIN_SERVICES_STANDIN_COURSE_SERVICE_H_
#define STANDIN_SERVICES_STANDIN_COURSE_SERVICE_H_

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>

namespace standin {

// The course service's routes over the course fixtures ("courses",
// "course_details", "lessons", "lesson_info", "appraisals"); the lives of a
// course card ("latest_live") are the one source of that course's lives, so
// its list and its details agree on them. Course lists by
// tab with paging, hiding, pinning and deleting (remembered for the life of
// the process), details, lessons and evaluations. Signature and session are
// checked by the caller. Runs on the server's thread.
class StandinCourseService {
 public:
  using Form = QMap<QString, QString>;

  explicit StandinCourseService(const QJsonObject& fixtures);

  // The reply object of a signed GET of `route` (path after "/course/").
  QJsonObject Get(const QByteArray& route, const Form& query);
  // The reply object of a signed POST.
  QJsonObject Post(const QByteArray& route, const Form& form);

 private:
  QJsonObject CourseList(const QByteArray& route, const Form& query);
  // A course's lessons: the lives its card shows as its latest lives and in
  // its tree, every unit's lessons in time order.
  QJsonObject LessonList(const QString& course_id) const;
  QJsonObject AppraisalList(const Form& query);

  QJsonObject fixtures_;
  QSet<QString> hidden_;
  QSet<QString> pinned_;
  QSet<QString> deleted_;
};

}  // namespace standin

#endif  // STANDIN_SERVICES_STANDIN_COURSE_SERVICE_H_

#ifndef STUDY_LIVE_RECORDS_H_
#define STUDY_LIVE_RECORDS_H_

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

// Plain value records of the study centre. A field filled from a reply key
// bears that key's name. Copies share the LatestLive pointers of a course and
// never free them: the study page owns every record it builds.

// One live of a course that is running ("3"), starting soon ("2") or due
// today ("1").
struct LatestLive {
  QString live_end_time;
  QString live_start_time;
  QString live_end_hhmm;
  QString live_start_hhmm;
  QString title;
  QString id;
  QString status;
};

// One course card of the course lists.
struct LiveCourse {
  QString id;
  QString title;
  QString exam_type;
  QString course_start_date;
  QString course_validity;
  QString course_monthly;
  QString preferential;
  QString lessonnum;
  QString typejob_pid;
  QList<LatestLive*> latest_live;
  QString istop;
  QString hidden_marker;
  QString course_start_date_new;
  QString course_validity_new;
  QString is_expired;
  QString remaining_time;
  QString course_monthly_new;
  QString source_id;
  QString wx_url;
  QString image_s;
  QString image_file;
  bool title_wrapped = false;
  QString row_kind;
  bool shown = true;
  bool delete_enabled = true;
  bool hide_enabled = true;
  bool unhide_enabled = true;
  bool top_enabled = true;
  bool untop_enabled = true;
  bool learn_enabled = true;
  bool spare_enabled = true;
  bool enter1_enabled = true;
  bool enter2_enabled = true;
  bool enter3_enabled = true;
};

// One node of a course's lesson tree: a header row, a chapter, a unit or a
// lesson.
struct LiveLesson {
  QString id;
  QString name;
  QString type;
  QString number;
  QString lesson_type;
  QString media_id;
  QString live_start_time;
  QString live_end_time;
  QString live_start_text;
  QString live_end_hhmm;
  QString live_status;
  QString is_free;
  QString in_pack;
  QString replay;
  QString learn_status;
  QString video_length;
  QString video_size;
  QString handout_id;
  QString material_size;
  QString material_type;
  QString material_size_text;
  QString answer_id;
  QString old_or_new;
  QString exam_type;
  QStringList child_ids;
  QString latest_mark;
  int row_index = -1;
  bool shown = true;
  bool header_button_enabled = true;
  bool expanded = true;
  bool action_button_enabled = true;
};

// One evaluation of a course.
struct LiveEvaluation {
  QString user_name;
  QString largeavatar;
  QString portrait_file;
  QString star;
  QString is_hot;
  QString content;
  QString add_time;
  QString add_date_text;
  QString lesson_title;
  QString lesson_id;
  QString reply_content;
  QString reply_time;
  QString reply_date_text;
  QString row_kind;
};

Q_DECLARE_METATYPE(LatestLive)
Q_DECLARE_METATYPE(LiveCourse)
Q_DECLARE_METATYPE(LiveLesson)
Q_DECLARE_METATYPE(LiveEvaluation)

// The row kind of the "Load more" rows of the paged lists.
inline const QString& LoadMoreRowKind() {
  static const QString kind = QStringLiteral("item_more");
  return kind;
}

// Frees courses together with the lives that hang in them, and empties the list.
void DeleteCourses(QList<LiveCourse*>* courses);

#endif  // STUDY_LIVE_RECORDS_H_

#ifndef STUDY_LESSON_TREE_H_
#define STUDY_LESSON_TREE_H_

#include <memory>
#include <vector>

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "study/live_records.h"

class LiveLessonDelegate;

// The lessons of one course: the latest lives, the tree of chapters, units
// and lessons that the client can open, and the rows of the lesson list for a
// kind filter, with expand and collapse. Owns every record of a reply; the
// records of the previous reply live on until the list has been handed rows
// without them (DropRetired). GUI thread only.
class LessonTree {
 public:
  explicit LessonTree(LiveLessonDelegate* delegate);
  ~LessonTree();
  LessonTree(const LessonTree&) = delete;
  LessonTree& operator=(const LessonTree&) = delete;

  LiveLesson* LatestHeader() { return &latest_header_; }
  LiveLesson* FilterHeader() { return &filter_header_; }
  const QList<LiveLesson*>& LatestLessons() const { return latest_lessons_; }
  const QList<LiveLesson*>& Chapters() const { return chapters_; }
  const QMap<QString, LiveLesson*>& LessonsById() const { return lessons_by_id_; }

  // Empties the lists and the delegate's counts; the records are retired.
  void Clear();
  // Builds the records of a reply's "data" object (after Clear).
  void Load(const QJsonObject& data);
  // Frees the records of earlier replies; call once the model shows rows of
  // the current records only.
  void DropRetired();

  // The display rows for a filter kind (356: all), with each row's index set.
  QList<LiveLesson*> FilterLesson(int kind);
  bool IsDealLesson(const QString& id, QMap<QString, LiveLesson*>& records) const;
  void LessonAddListView(QList<LiveLesson*>& rows, LiveLesson* record, int kind) const;
  bool HasChildLessonAddListView(const QStringList& child_ids, int kind) const;
  void SetItemVisible(const QStringList& ids, bool visible, bool parent_expanded, int& last_row);

  // Toggles the chapter or unit `id`; returns the rows that changed (first,
  // last), or (-1, -1) when the id is unknown.
  QPair<int, int> ToggleExpanded(const QString& id);
  // Hides the latest block (its header and entries); returns the number of entries.
  int HideLatest();

  static void LessonJsonToStruct(const QJsonObject& item, LiveLesson* record);
  static QString FileSizeIntToSizeString(const QString& bytes);
  // Height the list needs for `rows`, at least 800.
  static int ListHeight(const QList<LiveLesson>& rows);

 private:
  LiveLesson* NewRecord(const QJsonObject& json);
  // Enters a record in the reply's table; a later record with an id already
  // there is skipped (false).
  bool Enter(LiveLesson* record, QMap<QString, LiveLesson*>& table);
  bool PassesFilter(int own_kind, int filter) const;

  LiveLessonDelegate* delegate_;
  LiveLesson latest_header_;
  LiveLesson filter_header_;
  QList<LiveLesson*> latest_lessons_;
  QList<LiveLesson*> chapters_;
  QMap<QString, LiveLesson*> lessons_by_id_;
  std::vector<std::unique_ptr<LiveLesson>> owned_;
  std::vector<std::unique_ptr<LiveLesson>> retired_;
};

#endif  // STUDY_LESSON_TREE_H_

#ifndef STUDY_LIVE_LESSON_MODEL_H_
#define STUDY_LIVE_LESSON_MODEL_H_

#include <QAbstractListModel>
#include <QList>

#include "study/live_records.h"
#include "study/row_mouse_state.h"

// The rows of the lesson list (header rows, chapters, units, lessons), the
// page's records borrowed, and the mouse state of the painted rows. GUI
// thread only.
class LiveLessonModel : public QAbstractListModel, public RowMouseState {
  Q_OBJECT

 public:
  explicit LiveLessonModel(QObject* parent);

  void UpdateData(QList<LiveLesson*> list);
  void UpdateRowsData(int first, int last);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  QList<LiveLesson*> lessons;
};

#endif  // STUDY_LIVE_LESSON_MODEL_H_

#ifndef STUDY_LIVE_COURSE_MODEL_H_
#define STUDY_LIVE_COURSE_MODEL_H_

#include <QAbstractListModel>
#include <QList>

#include "study/live_records.h"
#include "study/row_mouse_state.h"

// The rows of the course list: the study page's course records (borrowed),
// then a "Load more" row of its own unless the list is complete. Keeps the
// mouse state of the painted cards, so that painting can read it. GUI thread
// only.
class LiveCourseModel : public QAbstractListModel, public RowMouseState {
  Q_OBJECT

 public:
  explicit LiveCourseModel(QObject* parent);
  ~LiveCourseModel() override;

  void UpdateData(QList<LiveCourse*> list);
  // Rows to be sized and painted again (a course was deleted or hidden).
  void UpdateRowsData(int first, int last);
  void UpdateExplain();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  QList<LiveCourse*> courses;
  LiveCourse* load_more_item;
  bool no_more = false;
};

#endif  // STUDY_LIVE_COURSE_MODEL_H_

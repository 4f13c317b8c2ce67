/*
 * Exposes the lesson pointers as list rows. UpdateData swaps the whole list inside a model reset,
 * while UpdateRowsData announces changes to records that stay in place. data() tries the mouse
 * roles first, whose values belong to the list as a whole, and only then reads the row's record.
 */
#include "study/live_lesson_model.h"

#include "study/study_roles.h"

using namespace study_roles;

LiveLessonModel::LiveLessonModel(QObject* parent) : QAbstractListModel(parent) {
  qRegisterMetaType<LiveLesson>("LiveLesson");
}

void LiveLessonModel::UpdateData(QList<LiveLesson*> list) {
  beginResetModel();
  lessons = std::move(list);
  endResetModel();
}

void LiveLessonModel::UpdateRowsData(int first, int last) {
  // With 5 lessons, -2 to 9 becomes 0 to 4; an empty list makes last -1, so nothing is emitted.
  first = qMax(0, first);
  last = qMin(last, lessons.size() - 1);
  if (last < first) return;
  emit dataChanged(index(first, 0), index(last, 0), {});
}

int LiveLessonModel::rowCount(const QModelIndex&) const { return lessons.size(); }

QVariant LiveLessonModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= lessons.size()) return QVariant();
  QVariant mouse;
  if (ReadMouseRole(role, &mouse)) return mouse;
  const LiveLesson* lesson = lessons.at(index.row());
  switch (role) {
    case kIdRole:
      return lesson->id;
    case kTitleWrappedRole:  // the lesson rows' role 357 carries the name
      return lesson->name;
    case kRecordRole:
      return QVariant::fromValue(*lesson);
    default:
      return QVariant();
  }
}

bool LiveLessonModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!WriteMouseRole(index.row(), role, value)) return QAbstractListModel::setData(index, value, role);
  // The empty role list tells views that any role may have changed.
  emit dataChanged(index, index, {});
  return true;
}

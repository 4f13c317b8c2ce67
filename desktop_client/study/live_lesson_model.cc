#include "study/live_lesson_model.h"

#include "study/study_roles.h"

using namespace study_roles;

LiveLessonModel::LiveLessonModel(QObject* parent)
    : QAbstractListModel(parent), hover_part(kNoButton), pressed_part(kNoButton), spare_state(kNoButton) {
  qRegisterMetaType<LiveLesson>("LiveLesson");
}

void LiveLessonModel::UpdateData(QList<LiveLesson*> list) {
  beginResetModel();
  lessons = std::move(list);
  endResetModel();
}

void LiveLessonModel::UpdateRowsData(int first, int last) {
  first = qMax(0, first);
  last = qMin(last, lessons.size() - 1);
  if (last < first) return;
  emit dataChanged(index(first, 0), index(last, 0), {});
}

int LiveLessonModel::rowCount(const QModelIndex&) const { return lessons.size(); }

QVariant LiveLessonModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= lessons.size()) return QVariant();
  const LiveLesson* lesson = lessons.at(index.row());
  switch (role) {
    case kIdRole:
      return lesson->id;
    case kTitleWrappedRole:  // the lesson rows' role 357 carries the name
      return lesson->name;
    case kRecordRole:
      return QVariant::fromValue(*lesson);
    case kHoverRole:
      return hover_row;
    case kHoverPartRole:
      return hover_part;
    case kPressedPartRole:
      return pressed_part;
    case kSpareStateRole:
      return spare_state;
    default:
      return QVariant();
  }
}

bool LiveLessonModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  switch (role) {
    case kHoverRole:
      hover_part = value.toInt();
      hover_row = index.row();
      break;
    case kPressedPartRole:
      pressed_part = value.toInt();
      break;
    case kSpareStateRole:
      spare_state = value.toInt();
      break;
    default:
      return QAbstractListModel::setData(index, value, role);
  }
  emit dataChanged(index, index, {});
  return true;
}

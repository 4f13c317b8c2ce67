/*
 * Serves the course list from borrowed record pointers, with one row of its own at the end while
 * no_more is false. UpdateData swaps the list inside a model reset; no_more has to be set before
 * that call, since only there is the extra row added. Delegates read whole records through data
 * and write mouse state and the wrapped flag back through setData.
 */
#include "study/live_course_model.h"

#include "study/study_roles.h"

using namespace study_roles;

LiveCourseModel::LiveCourseModel(QObject* parent) : QAbstractListModel(parent) {
  qRegisterMetaType<LatestLive>("LatestLive");
  qRegisterMetaType<LiveCourse>("LiveCourse");
  load_more_item = new LiveCourse;
  load_more_item->row_kind = LoadMoreRowKind();
}

// Only the extra row's record is owned; the course records must outlive their stay in the list.
LiveCourseModel::~LiveCourseModel() { delete load_more_item; }

void LiveCourseModel::UpdateData(QList<LiveCourse*> list) {
  beginResetModel();
  courses = std::move(list);
  if (!no_more) courses.append(load_more_item);
  endResetModel();
}

void LiveCourseModel::UpdateRowsData(int first, int last) {
  // An invalid range is ignored without a signal.
  if (first < 0 || last < first || last >= courses.size()) return;
  emit dataChanged(index(first, 0), index(last, 0), {});
}

void LiveCourseModel::UpdateExplain() {
  if (rowCount() >= 1) emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

int LiveCourseModel::rowCount(const QModelIndex&) const { return courses.size(); }

QVariant LiveCourseModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= courses.size()) return QVariant();
  QVariant mouse;
  if (ReadMouseRole(role, &mouse)) return mouse;
  const LiveCourse* course = courses.at(index.row());
  switch (role) {
    case kIdRole:
      return course->id;
    case kTitleWrappedRole:
      return course->title_wrapped;
    case kRecordRole:
      return QVariant::fromValue(*course);
    default:
      return QVariant();
  }
}

bool LiveCourseModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.row() >= courses.size()) return QAbstractListModel::setData(index, value, role);
  if (role == kTitleWrappedRole) {
    // Written into the borrowed record itself, so the flag stays with the course when the list is
    // replaced.
    courses[index.row()]->title_wrapped = value.toBool();
    emit dataChanged(index, index);
    return QAbstractListModel::setData(index, value, role);
  }
  if (!WriteMouseRole(index.row(), role, value)) return QAbstractListModel::setData(index, value, role);
  emit dataChanged(index, index);
  return true;
}

/*
 * Feeds a view the borrowed evaluation records followed by one owned "Load more" row, and keeps a
 * hover and press state written through setData and read through data. no_more has to be set
 * before UpdateData, because the extra row is added or left out only there.
 */
#include "study/live_evaluation_model.h"

#include "study/study_roles.h"

using namespace study_roles;

LiveEvaluationModel::LiveEvaluationModel(QObject* parent)
    : QAbstractListModel(parent), hover_state(kNoButton), press_state(kNoButton) {
  qRegisterMetaType<LiveEvaluation>("LiveEvaluation");
  load_more_item = new LiveEvaluation;
  load_more_item->row_kind = LoadMoreRowKind();
}

LiveEvaluationModel::~LiveEvaluationModel() { delete load_more_item; }

void LiveEvaluationModel::UpdateData(QList<LiveEvaluation*> list) {
  beginResetModel();
  evaluations = std::move(list);
  if (!no_more) evaluations.append(load_more_item);
  endResetModel();
}

int LiveEvaluationModel::rowCount(const QModelIndex&) const { return evaluations.size(); }

QVariant LiveEvaluationModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= evaluations.size()) return QVariant();
  switch (role) {
    case kRecordRole:
      // The pointer is dereferenced here, so the list given to UpdateData must hold no null
      // entries.
      return QVariant::fromValue(*evaluations.at(index.row()));
    case kEvalHoverRole:
      return hover_row;
    case kEvalHoverStateRole:
      return hover_state;
    case kEvalPressRole:
      return press_state;
    default:
      return QVariant();
  }
}

bool LiveEvaluationModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  switch (role) {
    case kEvalHoverRole:
      // Reading and writing differ: kEvalHoverRole takes a button state here, while data() answers
      // it with the row and gives the state under kEvalHoverStateRole.
      hover_state = value.toInt();
      hover_row = index.row();
      emit dataChanged(index, index);
      return true;
    case kEvalPressRole:
      press_state = value.toInt();
      emit dataChanged(index, index);
      return true;
    default:
      return QAbstractListModel::setData(index, value, role);
  }
}

#ifndef STUDY_LIVE_EVALUATION_MODEL_H_
#define STUDY_LIVE_EVALUATION_MODEL_H_

#include <QAbstractListModel>
#include <QList>

#include "study/live_records.h"

// The rows of the evaluation list: the page's records (borrowed), then a
// "Load more" row of its own unless the list is complete; keeps the measured
// row heights in the records and the mouse state of the "Load more" button.
// GUI thread only.
class LiveEvaluationModel : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit LiveEvaluationModel(QObject* parent);
  ~LiveEvaluationModel() override;

  void UpdateData(QList<LiveEvaluation*> list);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  QList<LiveEvaluation*> evaluations;
  LiveEvaluation* load_more_item;
  int hover_state;
  int press_state;
  int hover_row = -1;
  bool no_more = false;
};

#endif  // STUDY_LIVE_EVALUATION_MODEL_H_

#ifndef STUDY_LIVE_EVALUATION_DELEGATE_H_
#define STUDY_LIVE_EVALUATION_DELEGATE_H_

#include <QFontMetrics>
#include <QStringList>
#include <QStyledItemDelegate>

#include "study/live_records.h"

class QAbstractItemModel;

// Paints each evaluation as a row of its own height (portrait, name, stars,
// hot mark, date, wrapped text and the teacher's reply box), which sizeHint
// measures with the same layout at the list's width; and the "Load more"
// button row. GUI thread only.
class LiveEvaluationDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  static constexpr int kLoadMore = 457;

  explicit LiveEvaluationDelegate(QObject* parent);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  // Breaks `text` at "\n" (empty parts kept) and each part into lines no
  // wider than `width`; at most 1000 lines per part.
  static QStringList BreakLines(const QString& text, const QFontMetrics& metrics, int width);
  // Height of an evaluation row of width `width`.
  static int MeasureRow(const LiveEvaluation& evaluation, int width);

 signals:
  void ButtonClickedSignal(const QModelIndex& index, int button);

 private:
  // The red pill of a hot evaluation with its word in it.
  void PaintHotBadge(QPainter* painter, const QRect& pill) const;
  void PaintLoadMore(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
  bool EditorEventLoadMore(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                           const QModelIndex& index);
};

#endif  // STUDY_LIVE_EVALUATION_DELEGATE_H_

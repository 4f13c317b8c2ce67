#ifndef STUDY_LIVE_COURSE_DELEGATE_H_
#define STUDY_LIVE_COURSE_DELEGATE_H_

#include <QList>
#include <QStyledItemDelegate>
#include <QVector>

#include "study/live_records.h"

class QAbstractItemModel;

// Paints each course record as a card (picture, badges, title, validity line,
// up to three latest lives, buttons), sizes the rows, follows the mouse over
// the card's buttons and reports clicks by button number. The mouse state
// lives in the model. GUI thread only.
class LiveCourseDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  // Button numbers of the cards.
  enum Button {
    kDelete = 457,
    kHide = 458,
    kRemoveHide = 459,
    kTopping = 460,
    kRemoveTopping = 461,
    kKeepLearning = 462,
    kSpare = 463,
    kEnterLive1 = 464,
    kEnterLive2 = 465,
    kEnterLive3 = 466,
    kLoadMore = 467,
  };

  // Live states of a latest live.
  enum LiveState { kLiveNone = 356, kLiveRunning = 357, kLiveSoon = 358, kLiveToday = 359 };

  explicit LiveCourseDelegate(QObject* parent);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  int judgeLiveState(int i, const QList<LatestLive*>& lives) const;

 signals:
  void ButtonClickedSignal(const QModelIndex& index, int btnId);

 private:
  struct HitArea {
    int button;
    QRect area;
  };

  void PaintLoadMore(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
  bool EditorEventLoadMore(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                           const QModelIndex& index);
  // The card's button areas in hit order; an Enter live area only while its
  // row counts.
  QVector<HitArea> HitAreas(const LiveCourse& course, const QRect& rect, bool title_wrapped) const;
  // The card's validity: its end, its term, or that it expired.
  QString ValidityText(const LiveCourse& course) const;
  // The lives the card shows: none of an expired course.
  static QList<LatestLive*> ShownLives(const LiveCourse& course);
  bool ShownLiveRow(int i, const QList<LatestLive*>& lives) const;
  // Whether live row `i` offers its Enter live button (never on an expired course).
  bool HasEnterLive(int i, const LiveCourse& course) const;

  QAbstractItemModel* model = nullptr;
};

// Whether the card's button `number` reacts (its flag in the record).
bool CourseButtonEnabled(const LiveCourse& course, int number);

#endif  // STUDY_LIVE_COURSE_DELEGATE_H_

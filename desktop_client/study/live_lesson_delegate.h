#ifndef STUDY_LIVE_LESSON_DELEGATE_H_
#define STUDY_LIVE_LESSON_DELEGATE_H_

#include <functional>

#include <QMap>
#include <QRect>
#include <QStyledItemDelegate>
#include <QVector>

#include "shell/appearance.h"
#include "study/live_records.h"

class LessonListViewInterface;

// One chip of the lesson-kind filter row.
struct LessonTypeItem {
  QString text;
  int count = 0;
  int btnId = 456;
  int width = 0;
  QRect rect;
};

// Paints the rows of the lesson list by their record's type (latest title,
// filter chips, chapter, unit, lesson), sizes them, tracks the mouse over
// each row's active area and reports clicks. Owns the lesson classification
// and the per-kind counts of the filter row. GUI thread only.
class LiveLessonDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  // Lesson kinds.
  enum Kind {
    kNoKind = 356,  // chapters and units; as a filter, all kinds
    kVideo = 357,
    kLiveRunning = 358,
    kLiveSoon = 359,
    kLiveLater = 360,
    kLiveEnded = 361,
    kReplay = 362,
    kPaper = 363,
    kOuterLive = 364,
    kCoursewarePack = 365,
    kFaceToFace = 366,
    kArticle = 367,
    kSpecialTest = 368,
    kData = 369,
    kOther = 370,
  };
  // Button numbers of the rows.
  enum Button { kCloseLatest = 457, kFirstChip = 458, kLastChip = 468, kChapterBand = 469, kUnitBand = 470, kAction = 472 };

  explicit LiveLessonDelegate(QObject* parent);
  ~LiveLessonDelegate() override;

  void SetLessonTypeFilter(int kind) { type_filter = kind; }
  void ClearLessonType();
  void LessonTypeAddup(int kind);
  int judgeLessonType(const LiveLesson& lesson) const;
  // A text's or a row ground's colour in the appearance shown now; an
  // expired course's rows are greyed and keep the page's ground.
  QColor TextColor(appearance::Role role) const;
  QColor BackColor(appearance::Role role) const;

  // The filter kind of a chip's button number, or 0.
  static int ChipKind(int btnId);
  // Height of a shown row of this record type.
  static int RowHeight(const QString& type);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  LessonListViewInterface* list_view = nullptr;
  QMap<int, LessonTypeItem*> type_items;
  int type_filter = kNoKind;
  bool course_expired = false;
  // Seconds since 1970; tests step it themselves.
  std::function<qint64()> now;

 signals:
  void ButtonClickedSignal(const QModelIndex& index, int btnId);

 private:
  void PaintLatestTitle(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
  void PaintFilterTitle(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
  void PaintChapter(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
  void PaintSection(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
  void PaintLesson(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
  void PaintRowBackground(QPainter* painter, const QStyleOptionViewItem& option, const LiveLesson& lesson,
                          const QRect& card) const;
  void HideGif(int row) const;
  // The filter chips shown, in their fixed order, each with its text, button
  // number and width set.
  QList<LessonTypeItem*> Chips() const;
  // Where `chips` go in a filter row at `row`: from its left, in lines as
  // wide as the row.
  static QVector<QRect> PlaceChips(const QList<LessonTypeItem*>& chips, const QRect& row);

  // The row's active areas with their button numbers.
  struct Area {
    int btnId;
    QRect rect;
    bool enabled;  // false: no hover state and no click, the cursor still changes
  };
  QList<Area> Areas(const LiveLesson& lesson, const QRect& rect) const;
  bool HasActionButton(int kind) const;
};

#endif  // STUDY_LIVE_LESSON_DELEGATE_H_

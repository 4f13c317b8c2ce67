#ifndef STUDY_LIVE_LESSON_LIST_VIEW_H_
#define STUDY_LIVE_LESSON_LIST_VIEW_H_

#include <QList>
#include <QListView>
#include <QPoint>

class QLabel;

// The list-view operations the lesson delegate drives: the small animated
// picture beside a lesson that is live now. The interface does nothing.
class LessonListViewInterface : public QListView {
  Q_OBJECT

 public:
  explicit LessonListViewInterface(QWidget* parent) : QListView(parent) {}

  virtual void SetGifVisible(int row, bool visible);
  virtual void MoveGif(int row, const QPoint& pos);
};

// The lesson list: one animated label per row on the viewport (the viewport
// owns them; the list never shrinks). GUI thread only.
class LiveLessonListView : public LessonListViewInterface {
  Q_OBJECT

 public:
  explicit LiveLessonListView(QWidget* parent);

  // Makes sure there are at least `count` labels, each playing and shown.
  void CreateGitWidget(int count);
  void SetGifVisible(int row, bool visible) override;
  void MoveGif(int row, const QPoint& pos) override;
  void HideAllGif();

  const QList<QLabel*>& GifLabels() const { return gif_labels; }

 private:
  QList<QLabel*> gif_labels;
};

#endif  // STUDY_LIVE_LESSON_LIST_VIEW_H_

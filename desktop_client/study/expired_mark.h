#ifndef STUDY_EXPIRED_MARK_H_
#define STUDY_EXPIRED_MARK_H_

#include <QRect>
#include <QString>
#include <QWidget>

class QPainter;

// The mark over an expired course's picture: a dark veil and a round stamp
// with the word for expired across it, the same on the course's card and on
// its details page. GUI thread only.
class ExpiredMark : public QWidget {
  Q_OBJECT

 public:
  explicit ExpiredMark(QWidget* parent);

  // The word for expired in the client's language; it also stands in for the
  // validity of an expired course.
  static QString Word();

  // Paints the mark over `picture`, a course picture's rectangle.
  static void Paint(QPainter* painter, const QRect& picture);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

#endif  // STUDY_EXPIRED_MARK_H_

#ifndef QUARN_LIVE_PAGE_LOADING_WIDGET_H_
#define QUARN_LIVE_PAGE_LOADING_WIDGET_H_

#include <QTimer>
#include <QWidget>

class QLabel;

// The small in-list loading indicator: a turning mark and a text in one row,
// placed by its owner (typically under a list's last row). GUI thread only.
class LivePageLoadingWidget : public QWidget {
  Q_OBJECT

 public:
  explicit LivePageLoadingWidget(QWidget* parent);

  void SetLoadingVisible(bool visible, const QString& text);
  QString LoadingText() const;

 private:
  void Turn();

  QLabel* spinner_;
  QLabel* text_;
  QTimer turn_timer_;
  int angle_ = 0;
};

#endif  // QUARN_LIVE_PAGE_LOADING_WIDGET_H_

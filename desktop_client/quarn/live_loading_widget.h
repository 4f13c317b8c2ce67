#ifndef QUARN_LIVE_LOADING_WIDGET_H_
#define QUARN_LIVE_LOADING_WIDGET_H_

#include <QTimer>
#include <QWidget>

class QLabel;

// The loading overlay: a turning mark and a text, centred by the popup
// manager that is its parent. GUI thread only.
class LiveLoadingWidget_v2 : public QWidget {
  Q_OBJECT

 public:
  explicit LiveLoadingWidget_v2(QWidget* parent);

  void SetLoadingText(const QString& text);
  QString LoadingText() const;
  void setVisible(bool visible) override;

 protected:
 private:
  void Turn();

  QLabel* spinner_;
  QLabel* text_;
  QTimer turn_timer_;
  int angle_ = 0;
};

#endif  // QUARN_LIVE_LOADING_WIDGET_H_

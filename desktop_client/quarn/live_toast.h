#ifndef QUARN_LIVE_TOAST_H_
#define QUARN_LIVE_TOAST_H_

#include <QLabel>
#include <QTimer>

// A short message over the lower middle of its parent that hides itself.
// GUI thread only.
class LiveToast : public QWidget {
  Q_OBJECT

 public:
  explicit LiveToast(QWidget* parent);

  // alert_type 0 plain, 1 success, 2 warning.
  void Show(const QString& text, int alert_type);
  QString Text() const;

  // How long a toast stays; tests shorten it.
  static void SetDisplayMs(int ms);
  static int DisplayMs();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Place();

  QLabel* icon_;
  QLabel* label_;
  QTimer timer_;
};

#endif  // QUARN_LIVE_TOAST_H_

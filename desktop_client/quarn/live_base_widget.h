#ifndef QUARN_LIVE_BASE_WIDGET_H_
#define QUARN_LIVE_BASE_WIDGET_H_

#include <QPoint>
#include <QWidget>

class LiveToast;
class QLabel;
class QPushButton;

// A frameless window base with its own title bar ("TitleBar": title, minimise,
// maximise and close buttons; drag to move) and a content area ("Content")
// into which a window lays out its content. GUI thread only.
class LiveBaseWidget : public QWidget {
  Q_OBJECT

 public:
  explicit LiveBaseWidget(QWidget* parent = nullptr);
  ~LiveBaseWidget() override;

  QWidget* GetTitleBar() const { return title_bar_; }
  QWidget* GetContentWidget() const { return content_; }
  // The maximise button of the title bar.
  QPushButton* GetMaxButton() const { return max_button_; }
  LiveToast* Toast() const { return toast_; }

 public slots:
  void ShowToast(const QString& text, int alert_type = 0);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* title_bar_ = nullptr;
  QLabel* title_label_ = nullptr;
  QPushButton* max_button_ = nullptr;
  QWidget* content_ = nullptr;
  LiveToast* toast_ = nullptr;
  QPoint drag_offset_;
  bool dragging_ = false;
};

#endif  // QUARN_LIVE_BASE_WIDGET_H_

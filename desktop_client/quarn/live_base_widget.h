#ifndef QUARN_LIVE_BASE_WIDGET_H_
#define QUARN_LIVE_BASE_WIDGET_H_

#include <QWidget>

// A window base with its own title bar ("TitleBar") and a content area
// ("Content") into which a window lays out its content. GUI thread only.
class LiveBaseWidget : public QWidget {
  Q_OBJECT

 public:
  explicit LiveBaseWidget(QWidget* parent = nullptr);
  ~LiveBaseWidget() override;

  QWidget* GetTitleBar() const { return title_bar_; }
  QWidget* GetContentWidget() const { return content_; }

 private:
  QWidget* title_bar_ = nullptr;
  QWidget* content_ = nullptr;
};

#endif  // QUARN_LIVE_BASE_WIDGET_H_

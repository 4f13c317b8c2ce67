#ifndef QUARN_LIVE_WEB_VIEW_H_
#define QUARN_LIVE_WEB_VIEW_H_

#include <QWebEngineView>

// The library's web view: no context menu, a white page while loading.
// GUI thread only.
class LiveWebView : public QWebEngineView {
  Q_OBJECT

 public:
  explicit LiveWebView(QWidget* parent = nullptr);
};

#endif  // QUARN_LIVE_WEB_VIEW_H_

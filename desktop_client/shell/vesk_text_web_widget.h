#ifndef SHELL_VESK_TEXT_WEB_WIDGET_H_
#define SHELL_VESK_TEXT_WEB_WIDGET_H_

#include <QUrl>
#include <QWebEnginePage>

#include "quarn/style_widget.h"

class QLabel;
class QWebEngineView;
class StyleButton;

// Keeps its document in place: a clicked link opens in the system browser
// (http and https only) and is refused here. GUI thread only.
class VeskTextWebPage : public QWebEnginePage {
  Q_OBJECT

 public:
  explicit VeskTextWebPage(QObject* parent);

  // Where clicked links go; the desktop's browser unless a test replaces it.
  using LinkOpener = bool (*)(const QUrl&);
  static void SetLinkOpener(LinkOpener opener);

 protected:
  bool acceptNavigationRequest(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame) override;
};

// A compiled-in document with an optional header (return button and title).
// GUI thread only.
class VeskTextWebWidget : public StyleWidget {
  Q_OBJECT

 public:
  VeskTextWebWidget(const QString& title, const QUrl& url, QWidget* parent);

  QWebEngineView* WebView() const { return view_; }
  QWidget* Header() const { return header_; }

  // Shows the document in the dark appearance or the light one: the page's
  // background, and the class "dark" on the document's root element, which
  // the compiled-in documents style.
  void SetDarkAppearance(bool dark);

 signals:
  void ReturnSignal();

 private:
  void MarkDocument();

  bool dark_ = false;
  QWebEngineView* view_;
  QWidget* header_;
  StyleButton* return_button_;
  QLabel* title_;
};

#endif  // SHELL_VESK_TEXT_WEB_WIDGET_H_

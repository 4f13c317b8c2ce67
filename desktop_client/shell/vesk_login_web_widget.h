#ifndef SHELL_VESK_LOGIN_WEB_WIDGET_H_
#define SHELL_VESK_LOGIN_WEB_WIDGET_H_

#include <QString>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>

#include "quarn/live_base_widget.h"

class ImageButton;
class LiveWebView;
class QProgressBar;

// What a partner return URL asks of the dialog.
struct PartnerReturn {
  enum Action {
    kIgnore,    // not a return URL of this client: the dialog stays open
    kClose,     // a return URL with an outcome the client does not know
    kRedirect,  // code, site and sid are set
  };
  Action action = kIgnore;
  int code = 0;
  QString site;
  QString sid;
};

// Reads a partner return URL: "zeltovorlin://" + the product site's host +
// "/qq/?" or "/wechat/?" with "client" (1 or 2) and "php_new_123sid". Any
// other scheme or host is ignored, so another program or page cannot log
// the user in with a session of its own choosing.
PartnerReturn ReadPartnerReturnUrl(const QUrl& url);

// A small window with a web view and a load bar; deletes itself when
// closed. The login page shows the compiled-in agreements in it.
// GUI thread only.
class VeskLoginWebWidget : public LiveBaseWidget {
  Q_OBJECT

 public:
  VeskLoginWebWidget(const QUrl& url, QWidget* parent);

  LiveWebView* web_view = nullptr;
  QProgressBar* ProgressBar() const { return progress_; }

 protected:
  // Builds the window without loading anything yet.
  explicit VeskLoginWebWidget(QWidget* parent);
  void Load(const QUrl& url);
  QLayout* ContentLayout() const;

 private:
  QProgressBar* progress_ = nullptr;
  ImageButton* close_button_ = nullptr;
};

// Adds the client's user agent as "RBQ-USER-AGENT" to every request of the
// partner dialog's page. Called on the GUI thread for the page's requests.
class VeskUrlRequestInterceptor : public QWebEngineUrlRequestInterceptor {
  Q_OBJECT

 public:
  explicit VeskUrlRequestInterceptor(QObject* parent);
  void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};

// The partner dialog's page: a navigation to the client's own scheme is
// handed to the dialog instead of to the desktop, and no other non-web
// scheme is launched. GUI thread only.
class VeskThirdPartyPage : public QWebEnginePage {
  Q_OBJECT

 public:
  explicit VeskThirdPartyPage(QObject* parent);

 signals:
  void ReturnUrlSignal(const QUrl& url);

 protected:
  bool acceptNavigationRequest(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame) override;
};

// The partner login dialog: loads the service's authorisation page and
// waits, while it is open, for the return URL; reports it with
// RedirectSignal and closes. GUI thread only.
class VeskThirdPartyWidget : public VeskLoginWebWidget {
  Q_OBJECT

 public:
  VeskThirdPartyWidget(const QUrl& url, QWidget* parent);

 signals:
  void RedirectSignal(int code, const QString& site, const QString& sid);

 public slots:
  void OnExternalUrl(const QUrl& url);
};

#endif  // SHELL_VESK_LOGIN_WEB_WIDGET_H_

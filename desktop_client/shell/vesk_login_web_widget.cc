/*
 * Shows a login page in its own window and brings the partner's answer back to the client. The
 * page stops any navigation to the client's own scheme and passes the address on as a signal;
 * addresses from the application object reach the same handler. ReadPartnerReturnUrl then decides
 * whether the window ignores the address, closes, or emits RedirectSignal before closing. A closed
 * window deletes itself, so its pointer must not be kept.
 */
#include "shell/vesk_login_web_widget.h"

#include <QProgressBar>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>

#include "quarn/live_http.h"
#include "quarn/live_web_view.h"
#include "quarn/style_controls.h"
#include "shell/application.h"
#include "shell/client_constants.h"

namespace {

// Must be lower case, because QUrl returns schemes in lower case and the comparison is exact.
const char kClientScheme[] = "zeltovorlin";

bool IsWebScheme(const QString& scheme) {
  static const QStringList kWebSchemes = {"http", "https", "about", "data", "blob", "qrc"};
  return kWebSchemes.contains(scheme);
}

}  // namespace

// With the right scheme and host, the path "/qq/back" and client=2 give kRedirect, code 2 and site
// "qq"; client=5 gives only kClose. A wrong scheme, host or first path part returns the result
// untouched.
PartnerReturn ReadPartnerReturnUrl(const QUrl& url) {
  PartnerReturn result;
  const QString product_host = QUrl(kProductSiteBaseUrl).host();
  // The test for an empty host keeps an address without one from matching if the product address
  // had none either.
  if (url.scheme() != QLatin1String(kClientScheme) || url.host().isEmpty() ||
      url.host().compare(product_host, Qt::CaseInsensitive) != 0)
    return result;
  const QStringList parts = url.path(QUrl::FullyDecoded).split('/', Qt::SkipEmptyParts);
  if (parts.isEmpty() || (parts.first() != QLatin1String("qq") && parts.first() != QLatin1String("wechat")))
    return result;
  const QUrlQuery query(url);
  const QString client = query.queryItemValue("client", QUrl::FullyDecoded);
  result.action = PartnerReturn::kClose;
  // Comparing the text first means toInt below can only give 1 or 2.
  if (client != QLatin1String("1") && client != QLatin1String("2")) return result;
  result.action = PartnerReturn::kRedirect;
  result.code = client.toInt();
  result.site = parts.first();
  result.sid = query.queryItemValue("php_new_123sid", QUrl::FullyDecoded);
  return result;
}

VeskLoginWebWidget::VeskLoginWebWidget(const QUrl& url, QWidget* parent) : VeskLoginWebWidget(parent) { Load(url); }

VeskLoginWebWidget::VeskLoginWebWidget(QWidget* parent) : LiveBaseWidget(parent) {
  // Qt::Window makes this a separate window despite its parent, which window modality then blocks
  // while it is open.
  setWindowFlags(windowFlags() | Qt::Window);
  setWindowModality(Qt::WindowModal);
  setAttribute(Qt::WA_DeleteOnClose);
  progress_ = new QProgressBar(this);
  progress_->setFixedHeight(2);
  // QProgressBar ignores values outside its range, so a reported 0 leaves the bar as it is.
  progress_->setRange(1, 100);
  progress_->setTextVisible(false);
  web_view = new LiveWebView(this);
  connect(web_view, &LiveWebView::loadProgress, progress_, &QProgressBar::setValue);
  // loadFinished also comes after a failed load, so the bar goes away in both cases.
  connect(web_view, &LiveWebView::loadFinished, progress_, &QProgressBar::hide);
  auto* layout = new QVBoxLayout(GetContentWidget());
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(0);
  layout->addWidget(progress_);
  layout->addWidget(web_view);
  // Placed by hand outside the layout, so it keeps its corner when a derived window changes the
  // margins.
  close_button_ = new ImageButton(this);
  close_button_->SetImage("data_pack_off", "data_pack_off1", QString(), "center");
  close_button_->setFixedSize(16, 16);
  close_button_->move(10, 10);
  connect(close_button_, &ImageButton::clicked, this, &QWidget::close);
}

void VeskLoginWebWidget::Load(const QUrl& url) { web_view->load(url); }

QLayout* VeskLoginWebWidget::ContentLayout() const { return GetContentWidget()->layout(); }

VeskUrlRequestInterceptor::VeskUrlRequestInterceptor(QObject* parent) : QWebEngineUrlRequestInterceptor(parent) {}

void VeskUrlRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
  info.setHttpHeader("RBQ-USER-AGENT", LiveHttpData::GetRBQUserAgent().toUtf8());
}

VeskThirdPartyPage::VeskThirdPartyPage(QObject* parent) : QWebEnginePage(parent) {}

// The client's scheme is tested first, as it is not among the web schemes and would be refused
// without a signal. Returning false keeps the current page in place while the handler acts.
bool VeskThirdPartyPage::acceptNavigationRequest(const QUrl& url, QWebEnginePage::NavigationType type,
                                                 bool isMainFrame) {
  if (url.scheme() == QLatin1String(kClientScheme)) {
    emit ReturnUrlSignal(url);
    return false;
  }
  if (!IsWebScheme(url.scheme())) return false;
  return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

// Uses the base constructor that loads nothing: the page has to be replaced and its signal
// connected before the first request.
VeskThirdPartyWidget::VeskThirdPartyWidget(const QUrl& url, QWidget* parent) : VeskLoginWebWidget(parent) {
  auto* page = new VeskThirdPartyPage(web_view);
  // The page does not take ownership of the interceptor, so this window is its parent.
  page->setUrlRequestInterceptor(new VeskUrlRequestInterceptor(this));
  // Unknown schemes reach acceptNavigationRequest, which keeps the client's
  // own and refuses the rest.
  page->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
  page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
  web_view->setPage(page);
  connect(page, &VeskThirdPartyPage::ReturnUrlSignal, this, &VeskThirdPartyWidget::OnExternalUrl);
  ContentLayout()->setContentsMargins(0, 0, 0, 0);
  if (App) connect(App, &Application::ExternalUrlSignal, this, &VeskThirdPartyWidget::OnExternalUrl);
  Load(url);
}

// The application may deliver addresses that are no partner return; those leave the window open.
// For a redirect the signal goes out before close, which starts the window's deletion.
void VeskThirdPartyWidget::OnExternalUrl(const QUrl& url) {
  const PartnerReturn result = ReadPartnerReturnUrl(url);
  if (result.action == PartnerReturn::kIgnore) return;
  if (result.action == PartnerReturn::kRedirect) emit RedirectSignal(result.code, result.site, result.sid);
  close();
}

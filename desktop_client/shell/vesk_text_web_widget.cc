/*
 * Shows a web document under an optional header and hands clicked web links to an opener function
 * instead of following them. The page class rules on each navigation, while the widget loads the
 * address and keeps the document's "dark" class in step with dark_. The opener is one global, so
 * replacing it affects all pages at once.
 */
#include "shell/vesk_text_web_widget.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWebEngineView>

#include "quarn/style_controls.h"
#include "shell/appearance.h"

namespace {
VeskTextWebPage::LinkOpener g_link_opener = &QDesktopServices::openUrl;
}  // namespace

VeskTextWebPage::VeskTextWebPage(QObject* parent) : QWebEnginePage(parent) {}

void VeskTextWebPage::SetLinkOpener(LinkOpener opener) {
  // A null opener restores the default, so g_link_opener can be called without a check.
  g_link_opener = opener ? opener : &QDesktopServices::openUrl;
}

bool VeskTextWebPage::acceptNavigationRequest(const QUrl& url, QWebEnginePage::NavigationType type, bool) {
  // The widget's own load() also arrives here, but not as a link click; refusing it would leave
  // the view blank.
  if (type != QWebEnginePage::NavigationTypeLinkClicked) return true;
  if (url.toString().isEmpty()) return true;
  // Only web addresses leave the application; a document must not be able to
  // launch other handlers (file:, custom schemes) through a click.
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) g_link_opener(url);
  return false;
}

VeskTextWebWidget::VeskTextWebWidget(const QString& title, const QUrl& url, QWidget* parent)
    : StyleWidget(parent) {
  view_ = new QWebEngineView(this);
  view_->setPage(new VeskTextWebPage(view_));
  // Every load brings a fresh document without the mark.
  connect(view_, &QWebEngineView::loadFinished, this, &VeskTextWebWidget::MarkDocument);
  view_->load(url);

  header_ = new QWidget(this);
  header_->setFixedHeight(16);
  return_button_ = new StyleButton(QString(), header_);
  return_button_->setObjectName("BtnReturn");
  return_button_->setFixedSize(16, 16);
  connect(return_button_, &StyleButton::clicked, this, &VeskTextWebWidget::ReturnSignal);
  title_ = new QLabel(title, header_);
  title_->setObjectName("lblWebTitle");
  auto* header_layout = new QHBoxLayout(header_);
  header_layout->setContentsMargins(0, 0, 0, 0);
  header_layout->addWidget(return_button_);
  header_layout->addWidget(title_);
  // With an empty title the return button is hidden too, as it sits in the header.
  header_->setVisible(!title.isEmpty());

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(16);
  layout->addWidget(header_);
  layout->addWidget(view_, 1);
}

void VeskTextWebWidget::SetDarkAppearance(bool dark) {
  dark_ = dark;
  view_->page()->setBackgroundColor(appearance::Color(appearance::kPage, dark));
  // Updates the document already on display, which gets no further loadFinished.
  MarkDocument();
}

void VeskTextWebWidget::MarkDocument() {
  // The second argument makes toggle set the class rather than flip it, so repeated calls do no
  // harm.
  view_->page()->runJavaScript(
      QString("document.documentElement.classList.toggle('dark', %1);").arg(dark_ ? "true" : "false"));
}

#include "quarn/live_http.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>
#include <QUrl>

#include <algorithm>

namespace {

QString g_version;
QString g_user_agent;
QString g_sid;

// The longest tick of a request's time-out clock.
constexpr qint64 kTickMs = 1000;

QByteArray ErrorBody(QNetworkReply* reply) {
  // Qt's error strings quote the URL, query and all; describe the error by
  // its code and status instead.
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status >= 400) return "http status " + QByteArray::number(status);
  const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
  return QByteArray("network error ") + (name ? name : QByteArray::number(reply->error()).constData());
}

}  // namespace

LiveHttp_v2::LiveHttp_v2(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &LiveHttp_v2::OnTimeout);
}

LiveHttp_v2::~LiveHttp_v2() {
  if (reply_) {
    reply_->disconnect(this);
    reply_->abort();
    reply_->deleteLater();
  }
}

QNetworkAccessManager* LiveHttp_v2::NetworkManager() {
  static QPointer<QNetworkAccessManager> manager;
  if (!manager) {
    manager = new QNetworkAccessManager(QCoreApplication::instance());
    manager->setCookieJar(new QNetworkCookieJar(manager));
    manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
  }
  return manager;
}

QByteArray LiveHttp_v2::EncodeForm(const QMap<QString, QString>& form) {
  QList<QByteArray> parts;
  for (auto it = form.cbegin(); it != form.cend(); ++it)
    parts << QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(it.value());
  return parts.join('&');
}

void LiveHttp_v2::AddValues(const QString& header, const QString& value) {
  headers_.append({header.toUtf8(), value.toUtf8()});
}

bool LiveHttp_v2::Prepare(const QString& url, int timeout_ms) {
  if (started_) {
    qWarning("LiveHttp_v2: one request per object");
    return false;
  }
  started_ = true;
  const QUrl parsed(url);
  if (!parsed.isValid() || (parsed.scheme() != "http" && parsed.scheme() != "https")) {
    // Still answered from the event loop, like every other result.
    QTimer::singleShot(0, this, [this] { Finish(false, "invalid request address"); });
    return false;
  }
  timeout_ms_ = timeout_ms > 0 ? timeout_ms : 0;
  return true;
}

void LiveHttp_v2::Watch(QNetworkReply* reply) {
  reply_ = reply;
  connect(reply, &QNetworkReply::finished, this, &LiveHttp_v2::OnFinished);
  // The first tick is of zero length: it fires once the event loop has run
  // what was queued ahead of the request (a whole window repainted, seconds
  // on a slow machine), after every posted event of its turn, the
  // low-priority repaints included, and counts nothing.
  since_tick_.start();
  timer_.start(0);
}

void LiveHttp_v2::Get(const QString& url, int timeout_ms) {
  if (!Prepare(url, timeout_ms)) return;
  QNetworkRequest request{QUrl(url)};
  if (!g_user_agent.isEmpty()) request.setHeader(QNetworkRequest::UserAgentHeader, g_user_agent);
  for (const auto& header : headers_) request.setRawHeader(header.first, header.second);
  Watch(NetworkManager()->get(request));
}

void LiveHttp_v2::Post(const QString& url, const QMap<QString, QString>& form, int timeout_ms) {
  if (!Prepare(url, timeout_ms)) return;
  QNetworkRequest request{QUrl(url)};
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
  if (!g_user_agent.isEmpty()) request.setHeader(QNetworkRequest::UserAgentHeader, g_user_agent);
  for (const auto& header : headers_) request.setRawHeader(header.first, header.second);
  Watch(NetworkManager()->post(request, EncodeForm(form)));
}

void LiveHttp_v2::OnFinished() {
  QNetworkReply* reply = reply_;
  if (!reply || finished_) return;
  reply_ = nullptr;
  reply->deleteLater();
  if (reply->error() != QNetworkReply::NoError) {
    Finish(false, ErrorBody(reply));
    return;
  }
  Finish(true, reply->readAll());
}

void LiveHttp_v2::OnTimeout() {
  if (finished_) return;
  // A tick counts at most its own length: when it comes late, this thread
  // was held (by work of its own, which an answer waits behind as well), and
  // that time is not the server's. With ticks of at most a second, at most
  // a second of a stall is counted.
  counted_ms_ += std::min<qint64>(since_tick_.restart(), timer_.interval());
  if (counted_ms_ < timeout_ms_) {
    timer_.start(static_cast<int>(std::min<qint64>(kTickMs, timeout_ms_ - counted_ms_)));
    return;
  }
  if (QNetworkReply* reply = reply_) {
    reply_ = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
  }
  Finish(false, "request timed out");
}

void LiveHttp_v2::Finish(bool ok, const QByteArray& body) {
  if (finished_) return;
  finished_ = true;
  timer_.stop();
  emit HttpResultSignal(ok, body);
}

void LiveHttpData::SetVersion(const QString& version) { g_version = version; }
QString LiveHttpData::GetVersion() { return g_version; }
void LiveHttpData::SetRBQUserAgent(const QString& agent) { g_user_agent = agent; }
QString LiveHttpData::GetRBQUserAgent() { return g_user_agent; }
void LiveHttpData::SetSID(const QString& sid) { g_sid = sid; }
QString LiveHttpData::GetSID() { return g_sid; }

void LiveHttpData::LookupHost(const QString& host) {
  if (host.isEmpty()) return;
  // The answer lands in Qt's host cache; nobody waits for it.
  QHostInfo::lookupHost(host, QCoreApplication::instance(), [](const QHostInfo&) {});
}

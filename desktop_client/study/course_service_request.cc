/*
 * Builds signed addresses and forms, sends them and sorts the replies into outcomes. A caller
 * passes the text from Query to SignedUrl, hands the address to SendGet or SendPost, and gives
 * what its handler receives to ReadReply. The signature is computed from the query alone, so the
 * query must be final before signing.
 */
#include "study/course_service_request.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include "quarn/live_http.h"
#include "quarn/log_handler.h"
#include "quarn/url_sign.h"
#include "shell/client_constants.h"

namespace course_service {

QString Query(const QVector<QueryItem>& items_after_type) {
  QVector<QueryItem> items;
  items.reserve(items_after_type.size() + 1);
  items.append({"type", kClientType, false});
  items += items_after_type;
  return BuildQuery(items);
}

QString SignedUrl(const QString& path, const QString& query) { return SignedUrl(kCourseServiceBaseUrl, path, query); }

QString SignedUrl(const QString& base, const QString& path, const QString& query) {
  return base + path + query + "&sign=" + md5(get_url_rbq_sign(query));
}

void SignForm(QMap<QString, QString>* form) {
  // An old signature must not be signed along with the fields; without this, signing the same form
  // twice would give two different results.
  form->remove("sign");
  form->insert("sign", md5(get_url_rbq_sign(*form)));
}

QString FailureText(const QByteArray& body) {
  // The transport's own words are English; the user reads one language, the
  // log keeps them.
  create_log("request failed: " + FailureBodyText(body));
  return QCoreApplication::translate("VeskStudyWidget", "network error,please retry");
}

namespace {

LiveHttp_v2* NewRequest(QObject* page, ResultHandler handler) {
  auto* http = new LiveHttp_v2(page);
  QObject::connect(http, &LiveHttp_v2::HttpResultSignal, page,
                   [http, handler = std::move(handler)](bool ok, const QByteArray& body) {
                     // The object is still emitting its signal here, so it is released later from
                     // the event loop and not deleted at once.
                     http->deleteLater();
                     handler(ok, body);
                   });
  return http;
}

}  // namespace

void SendGet(QObject* page, const QString& url, ResultHandler handler) {
  NewRequest(page, std::move(handler))->Get(url, kRequestTimeoutMs);
}

void SendPost(QObject* page, const QString& url, const QMap<QString, QString>& form, ResultHandler handler) {
  NewRequest(page, std::move(handler))->Post(url, form, kRequestTimeoutMs);
}

Reply ReadReply(bool ok, const QByteArray& body) {
  Reply reply;
  if (!ok) {
    reply.failure = FailureText(body);
    return reply;
  }
  // A body that is no JSON object (a proxy's error page, a truncated reply) is
  // a failed request; reading it as "login again" would throw the user out.
  const QJsonDocument document = QJsonDocument::fromJson(body);
  if (!document.isObject()) {
    reply.failure = FailureText("invalid reply");
    return reply;
  }
  reply.body = document.object();
  reply.data = reply.body.value("data");
  // The flag must be the string "1"; a JSON number 1 reads as empty text and does not count as
  // success.
  if (reply.body.value("flag").toString() == QLatin1String("1")) {
    reply.outcome = Outcome::kSuccess;
    return reply;
  }
  const QJsonValue login_status = reply.body.value("login_status");
  // Only a JSON number counts. A missing status or the string "1" becomes 0 and so means login
  // again, while the number 1 leads to kRefused.
  const int status = login_status.isDouble() ? login_status.toInt() : 0;
  if (status < 1) {
    reply.outcome = Outcome::kLoginAgain;
    return reply;
  }
  reply.outcome = Outcome::kRefused;
  reply.infos = reply.body.value("infos").toString();
  return reply;
}

}  // namespace course_service

#ifndef STUDY_COURSE_SERVICE_REQUEST_H_
#define STUDY_COURSE_SERVICE_REQUEST_H_

#include <functional>

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QVector>

#include "shell/request_query.h"

// How the study centre talks to the course service: signed queries, the one
// signed form and the reply envelope with its login-again rule. Pure
// functions; the study page sends the requests on the GUI thread.
namespace course_service {

constexpr int kRequestTimeoutMs = 11000;

// "type=" kClientType, then the items in order (optional empty ones left out).
QString Query(const QVector<QueryItem>& items_after_type);

// kCourseServiceBaseUrl + path (ending in "/?") + query + "&sign=" +
// md5(get_url_rbq_sign(query)).
QString SignedUrl(const QString& path, const QString& query);
// The same against another service base (ending in "/").
QString SignedUrl(const QString& base, const QString& path, const QString& query);

// "sign" = md5(get_url_rbq_sign(form)) over every field but "sign".
void SignForm(QMap<QString, QString>* form);

enum class Outcome {
  kSuccess,     // "flag" is "1"
  kLoginAgain,  // refused with "login_status" below 1
  kRefused,     // refused otherwise; `infos` is the text for the user
  kFailed,      // no usable reply (transport failure, or a body that is no JSON object)
};

struct Reply {
  Outcome outcome = Outcome::kFailed;
  QString infos;        // refusal text
  QString failure;      // the failure text for kFailed
  QJsonObject body;     // the whole reply object
  QJsonValue data;      // "data": object or array
};

Reply ReadReply(bool ok, const QByteArray& body);

// tr("network error,please retry") in the study page's context, in the
// user's language only; the failure body goes to the client's log.
QString FailureText(const QByteArray& body);

using ResultHandler = std::function<void(bool ok, const QByteArray& body)>;

// Starts one request object, child of `page`, whose result runs `handler`
// once (with `page` as context, so a request still pending when the page goes
// is never handled) and is then released.
void SendGet(QObject* page, const QString& url, ResultHandler handler);
void SendPost(QObject* page, const QString& url, const QMap<QString, QString>& form, ResultHandler handler);

}  // namespace course_service

#endif  // STUDY_COURSE_SERVICE_REQUEST_H_

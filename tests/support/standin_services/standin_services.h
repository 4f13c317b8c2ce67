#ifndef STANDIN_SERVICES_STANDIN_SERVICES_H_
#define STANDIN_SERVICES_STANDIN_SERVICES_H_

#include <memory>

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>

#include "account_service.h"
#include "standin_course_service.h"
#include "standin_http.h"

namespace standin {

class StandinUpgrade;

// The login service (under "/login/") and the course service (under
// "/course/", routes in StandinCourseService) with fixture data. Signatures are checked with the configured
// salt, written out here on purpose rather than shared with the client, so a
// fault in the client's signing cannot hide. A login sets the session cookie
// that account and course calls need. Runs on the server's thread.
class StandinServices {
 public:
  StandinServices(const QString& salt, const QJsonObject& fixtures);
  ~StandinServices();

  // Absolute base of this server ("http://127.0.0.1:port/"), used in the
  // picture addresses of the fixtures.
  void SetBaseUrl(const QString& base) { base_url_ = base; }

  HttpResponse Handle(const HttpRequest& request);

  // Serves `upgrade` under "/upgrade/" (not owned; nothing there without it).
  void SetUpgrade(const StandinUpgrade* upgrade) { upgrade_ = upgrade; }

  // The log line of one answered request: what it was (a sign-in, a course
  // request, another request) and how it ended, "refused" with the reason
  // when it was. Only the method and the path: never the query, the form,
  // a cookie or the reply's data, which carry passwords, signatures and
  // sessions.
  static QString Describe(const HttpRequest& request, const HttpResponse& response);

  static QString SessionCookieName() { return QStringLiteral("VSESSION"); }

  // The account side of the login service (login, registration, reset,
  // partner login and binding, account changes).
  AccountService& Accounts() { return *accounts_; }

  // Shared by the services of this server.
  using Form = QMap<QString, QString>;
  bool FormSignOk(const Form& form) const;
  bool QuerySignOk(const QByteArray& query) const;
  bool HasSession(const HttpRequest& request) const;
  QByteArray NewSession();
  // The body with every "{now±N}" of the fixtures replaced by that Unix time.
  static QByteArray WithTimes(const QByteArray& body);
  HttpResponse Json(const QJsonObject& object, const QByteArray& set_cookie = QByteArray()) const;
  HttpResponse Png(int width, int height, const QString& text) const;
  // `image` as a PNG reply.
  static HttpResponse PngReply(const QImage& image);
  const QJsonObject& Fixtures() const { return fixtures_; }

 private:
  HttpResponse HandleLogin(const QByteArray& route, const HttpRequest& request);
  HttpResponse HandleCourse(const QByteArray& route, const HttpRequest& request);

  QString salt_;
  QJsonObject fixtures_;
  QString base_url_;
  QSet<QByteArray> sessions_;
  const StandinUpgrade* upgrade_ = nullptr;
  std::unique_ptr<AccountService> accounts_;
  StandinCourseService course_;
};

// Decodes an application/x-www-form-urlencoded text (also a query text).
QMap<QString, QString> DecodeForm(const QByteArray& text);

}  // namespace standin

#endif  // STANDIN_SERVICES_STANDIN_SERVICES_H_

#ifndef STANDIN_SERVICES_ACCOUNT_SERVICE_H_
#define STANDIN_SERVICES_ACCOUNT_SERVICE_H_

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include "standin_http.h"

namespace standin {

class StandinServices;

// The account side of the stand-in login service: password login,
// registration with its phone check and SMS code, password reset, the
// partner authorisation pages, partner login by sid, binding in both modes
// with the picture code, the account changes of a logged-in user and the
// messaging credentials.
// Accounts live in memory, starting with the fixture user. Runs on the
// server's thread.
class AccountService {
 public:
  // Fixed codes of the stand-in: the picture code every picture shows and
  // the sids the partner pages hand out.
  static constexpr const char* kPictureCode = "2468";
  static constexpr const char* kLinkedSid = "sid-linked-account";
  static constexpr const char* kNewSid = "sid-new-partner";

  explicit AccountService(StandinServices* server);

  // Answers a request under "/login/" (`route` without that prefix).
  HttpResponse Handle(const QByteArray& route, const HttpRequest& request);

  // When set, the partner page sends itself to the return URL with this
  // "client" value as soon as it has loaded (scripted partner sign-in).
  void SetPartnerAutoReturn(const QString& client) { partner_auto_return_ = client; }
  // The "RBQ-USER-AGENT" header of each partner-page request, in order
  // (empty when a request came without it).
  const QList<QByteArray>& PartnerUserAgents() const { return partner_user_agents_; }
  // Every form the service received, by route, in order.
  const QList<QPair<QByteArray, QMap<QString, QString>>>& Received() const { return received_; }
  // Replaces the next reply of `route` with a refusal carrying `text` (and
  // `tip` for the status envelope).
  void RefuseNext(const QByteArray& route, const QString& text, const QString& tip = QString());
  QString PasswordOf(const QString& phone) const { return passwords_.value(phone); }

 private:
  using Form = QMap<QString, QString>;

  HttpResponse PartnerPage(const HttpRequest& request, bool qq);
  HttpResponse Unsigned(const QByteArray& route, const Form& form, const HttpRequest& request, bool* handled);
  HttpResponse Signed(const QByteArray& route, const Form& form, const HttpRequest& request);
  HttpResponse LoggedIn(const QString& phone);
  HttpResponse Status(bool ok, const QString& info, const QString& tip = QString()) const;
  HttpResponse Credentials(bool ok, const QString& message) const;
  QJsonObject UserData(const QString& phone) const;
  bool CodeOk(const Form& form, const char* key) const;

  StandinServices* server_;
  QHash<QString, QString> passwords_;  // phone -> password
  QHash<QString, QString> nicknames_;
  QString partner_auto_return_;
  QList<QByteArray> partner_user_agents_;
  QList<QPair<QByteArray, Form>> received_;
  QHash<QByteArray, QPair<QString, QString>> refusals_;
};

}  // namespace standin

#endif  // STANDIN_SERVICES_ACCOUNT_SERVICE_H_

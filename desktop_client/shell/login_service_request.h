#ifndef SHELL_LOGIN_SERVICE_REQUEST_H_
#define SHELL_LOGIN_SERVICE_REQUEST_H_

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

// How the client talks to the login/account service: URLs, common fields,
// signatures and the four reply envelopes. Pure functions; the pages send the
// requests with LiveHttp_v2 on the GUI thread.
namespace login_service {

constexpr int kRequestTimeoutMs = 11000;

using Form = QMap<QString, QString>;

// kLoginServiceBaseUrl followed directly by `path` (written without a
// leading "/").
QString Url(const QString& path);

// Puts "php_new_vs" = "2" and "type" = kClientType into the form.
void AddCommonFields(Form* form);

// Signs a complete form: "sign" = md5(get_url_login_sign(form)), computed over
// every field but "sign" itself.
void SignForm(Form* form);

// A signed query: `query` + "&sign=" + md5(get_url_login_sign(query)).
QString SignedQuery(const QString& query);

enum class Envelope {
  kFlag,         // "flag" == "1"; "infos", "data"
  kStatus,       // optional "(...)" wrapping; "status" == "y"; "info", "tip"
  kRecode,       // as kStatus, but integer "recode" == 2; "mag"
  kCredentials,  // "status" == "y"; "data", "message"
};

enum class Outcome {
  kSuccess,  // the service did what was asked
  kRefused,  // it said no; `text` is its refusal text
  kFailed,   // no usable reply (transport failure, or a body that is no JSON object)
};

struct Reply {
  Outcome outcome = Outcome::kFailed;
  QString text;      // refusal text, or the failure text for kFailed
  QString tip;       // status envelope: the input the service refused
  QJsonObject body;  // the whole reply object (empty when kFailed)
  QJsonObject data;  // "data" as an object
};

// Reads one reply. `context` is the translation context of the requesting
// page, used for the failure text.
Reply ReadReply(Envelope envelope, bool ok, const QByteArray& body, const char* context);

// tr("network error,please retry") in `context`, in the user's language only;
// the failure body (up to its first NUL byte) goes to the client's log.
QString FailureText(const char* context, const QByteArray& body);

}  // namespace login_service

#endif  // SHELL_LOGIN_SERVICE_REQUEST_H_

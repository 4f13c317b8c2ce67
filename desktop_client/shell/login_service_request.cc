/*
 * Prepares login-service requests and reads their replies. Fields or a query string are signed
 * with an md5 digest that is added as "sign". ReadReply() brings four reply layouts to one Reply:
 * transport errors and unparsable bodies take the FailureText() path, and the rest become success
 * or refusal by the layout's own marker.
 */
#include "shell/login_service_request.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonValue>

#include "quarn/log_handler.h"
#include "quarn/url_sign.h"
#include "shell/client_constants.h"
#include "shell/request_query.h"

namespace login_service {

namespace {

// A reply that does not parse is a failed request: telling the user the
// service refused would hide a broken service or a proxy page.
const char kNotJsonReply[] = "invalid reply";

// A missing or non-string value gives an empty string, so a numeric 1 under "flag" does not count
// as "1".
QString StringValue(const QJsonObject& object, const char* key) { return object.value(key).toString(); }

}  // namespace

QString Url(const QString& path) { return kLoginServiceBaseUrl + path; }

void AddCommonFields(Form* form) {
  form->insert("php_new_vs", "2");
  form->insert("type", kClientType);
}

void SignForm(Form* form) {
  // An earlier signature must not enter the new digest, so a form can be signed again after a
  // change.
  form->remove("sign");
  form->insert("sign", md5(get_url_login_sign(*form)));
}

QString SignedQuery(const QString& query) { return query + "&sign=" + md5(get_url_login_sign(query)); }

QString FailureText(const char* context, const QByteArray& body) {
  // The transport's own words are English; the user reads one language, the
  // log keeps them.
  create_log("request failed: " + FailureBodyText(body));
  return QCoreApplication::translate(context, "network error,please retry");
}

Reply ReadReply(Envelope envelope, bool ok, const QByteArray& body, const char* context) {
  Reply reply;
  if (!ok) {
    reply.text = FailureText(context, body);
    return reply;
  }
  QByteArray json = body;
  // These two layouts may arrive in parentheses: ({"status":"y"}) loses its first and last byte
  // and becomes {"status":"y"}. The closing parenthesis must be the very last byte, or parsing
  // fails.
  if ((envelope == Envelope::kStatus || envelope == Envelope::kRecode) && json.startsWith('(')) {
    json.remove(0, 1);
    json.chop(1);
  }
  const QJsonDocument document = QJsonDocument::fromJson(json);
  // Valid JSON that is not an object, such as an array, also counts as a failed request.
  if (!document.isObject()) {
    reply.text = FailureText(context, kNotJsonReply);
    return reply;
  }
  reply.body = document.object();
  // Empty when "data" is missing or not an object.
  reply.data = reply.body.value("data").toObject();
  bool success = false;
  switch (envelope) {
    case Envelope::kFlag:
      success = StringValue(reply.body, "flag") == QLatin1String("1");
      reply.text = StringValue(reply.body, "infos");
      break;
    case Envelope::kStatus:
      success = StringValue(reply.body, "status") == QLatin1String("y");
      reply.text = StringValue(reply.body, "info");
      reply.tip = StringValue(reply.body, "tip");
      break;
    case Envelope::kRecode: {
      const QJsonValue recode = reply.body.value("recode");
      // Only the JSON number 2 is success; the string "2" is a refusal.
      success = recode.isDouble() && recode.toDouble() == 2.0;
      reply.text = StringValue(reply.body, "mag");
      break;
    }
    case Envelope::kCredentials:
      success = StringValue(reply.body, "status") == QLatin1String("y");
      reply.text = StringValue(reply.body, "message");
      break;
  }
  reply.outcome = success ? Outcome::kSuccess : Outcome::kRefused;
  // After a success the text is empty, whatever the service sent; `tip` and `data` are kept.
  if (success) reply.text.clear();
  return reply;
}

}  // namespace login_service

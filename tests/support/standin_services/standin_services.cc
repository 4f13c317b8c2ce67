/*
 * Answers each parsed HTTP request by its path prefix: login routes go to the account service,
 * course routes to the course service after the signature and then the session have passed, and
 * upgrade and picture routes need neither check here. Json serializes an object and fills in the
 * fixture placeholders just before sending. Session ids enter a set in NewSession and are looked
 * up in HasSession; nothing here removes them, so they last as long as the object.
 */
#include "standin_services.h"

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include "standin_replies.h"
#include "standin_upgrade.h"

namespace standin {

namespace {

// The digits come out in lower case and the checks compare exactly, so a signature in capitals
// does not match.
QString Md5Hex(const QString& text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

}  // namespace

// Splits before decoding, so an encoded "&" or "=" stays inside its value. A pair without "="
// becomes a key with an empty value, and a repeated key keeps its last value.
QMap<QString, QString> DecodeForm(const QByteArray& text) {
  QMap<QString, QString> form;
  for (const QByteArray& pair : text.split('&')) {
    if (pair.isEmpty()) continue;
    const int eq = pair.indexOf('=');
    QByteArray key = eq < 0 ? pair : pair.left(eq);
    QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
    // Plus signs must turn into spaces before percent-decoding: "1%2B2+3" gives "1+2 3", while the
    // other order would lose the real plus.
    key.replace('+', ' ');
    value.replace('+', ' ');
    form.insert(QUrl::fromPercentEncoding(key), QUrl::fromPercentEncoding(value));
  }
  return form;
}

// Members are built in declaration order, so the account service receives this object before
// course_ exists; its constructor must not call Handle.
StandinServices::StandinServices(const QString& salt, const QJsonObject& fixtures)
    : salt_(salt), fixtures_(fixtures), accounts_(std::make_unique<AccountService>(this)), course_(fixtures) {}

StandinServices::~StandinServices() = default;

// Signs the decoded fields in key order, which the map's iteration supplies: b=2 and a=1 are
// hashed as "a=1&b=2" followed directly by the salt. A missing sign reads as empty and cannot
// equal a digest.
bool StandinServices::FormSignOk(const Form& form) const {
  QStringList parts;
  for (auto it = form.cbegin(); it != form.cend(); ++it)
    if (it.key() != QLatin1String("sign")) parts << it.key() + '=' + it.value();
  return form.value("sign") == Md5Hex(parts.join('&') + salt_);
}

// Unlike the form check, this hashes the query as received, still encoded and in its own order.
// The signature has to come last, because everything after the final "&sign=" is taken as its
// value.
bool StandinServices::QuerySignOk(const QByteArray& query) const {
  const int at = query.lastIndexOf("&sign=");
  if (at < 0) return false;
  const QString signed_text = QString::fromUtf8(query.left(at));
  return QString::fromUtf8(query.mid(at + 6)) == Md5Hex(signed_text + salt_);
}

bool StandinServices::HasSession(const HttpRequest& request) const {
  // The "=" belongs to the prefix, so a cookie whose name merely starts the same way is not taken
  // for the session.
  const QByteArray prefix = SessionCookieName().toLatin1() + '=';
  for (const QByteArray& part : request.headers.value("cookie").split(';')) {
    const QByteArray cookie = part.trimmed();
    if (cookie.startsWith(prefix) && sessions_.contains(cookie.mid(prefix.size()))) return true;
  }
  return false;
}

// The id is valid from here on, but the client only learns it if the caller passes the returned
// text to Json as set_cookie. Sixteen random bytes become 32 hex digits, which need no quoting in
// a cookie.
QByteArray StandinServices::NewSession() {
  QByteArray id(16, '\0');
  for (char& byte : id) byte = static_cast<char>(QRandomGenerator::global()->bounded(256));
  id = id.toHex();
  sessions_.insert(id);
  return SessionCookieName().toLatin1() + '=' + id + "; Path=/; HttpOnly";
}

QByteArray StandinServices::WithTimes(const QByteArray& body) {
  // Fixture times relative to the reply ("{now}", "{now-1200}", "{now+1800}"),
  // so that a live lesson of the fixture is running whenever it is asked for.
  static const QRegularExpression kNow(QStringLiteral("\\{now([+-][0-9]+)?\\}"));
  const QString text = QString::fromUtf8(body);
  if (!text.contains(QLatin1String("{now"))) return body;
  // The clock is read once, so all times in one reply keep their distances from each other.
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  QString out;
  int done = 0;
  // Copies the text between matches and replaces each match: at time 5000, "{now-1200}" becomes
  // 3800. A bare "{now}" has an empty capture, which converts to 0.
  for (auto it = kNow.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    out += text.mid(done, match.capturedStart() - done);
    out += QString::number(now + match.captured(1).toLongLong());
    done = match.capturedEnd();
  }
  out += text.mid(done);
  return out.toUtf8();
}

// Placeholders are replaced in the serialized text, so they work at any depth of the object. A
// time written inside a JSON string stays a string.
HttpResponse StandinServices::Json(const QJsonObject& object, const QByteArray& set_cookie) const {
  HttpResponse response;
  QByteArray body = QJsonDocument(object).toJson(QJsonDocument::Compact);
  body.replace("{base}", base_url_.toUtf8());
  response.body = WithTimes(body);
  if (!set_cookie.isEmpty()) response.headers.append({"Set-Cookie", set_cookie});
  return response;
}

HttpResponse StandinServices::Png(int width, int height, const QString& text) const {
  // A flat picture whose colour follows its name, so pictures differ.
  const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5);
  QImage image(width, height, QImage::Format_RGB32);
  // The casts keep bytes above 127 from turning negative where char is signed. Red then lies in 64
  // to 191, green in 96 to 181 and blue in 144 to 207, so no channel overflows.
  image.fill(QColor(0x40 + static_cast<quint8>(digest[0]) / 2, 0x60 + static_cast<quint8>(digest[1]) / 3,
                    0x90 + static_cast<quint8>(digest[2]) / 4));
  return PngReply(image);
}

HttpResponse StandinServices::PngReply(const QImage& image) {
  HttpResponse response;
  response.content_type = "image/png";
  QBuffer buffer(&response.body);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return response;
}

// Each prefix is cut off by its length, so "/course/a/b" reaches the course service as "a/b". An
// upgrade path falls through to the 404 while no upgrade server is set.
HttpResponse StandinServices::Handle(const HttpRequest& request) {
  if (request.path.startsWith("/login/")) return HandleLogin(request.path.mid(7), request);
  if (request.path.startsWith("/course/")) return HandleCourse(request.path.mid(8), request);
  if (request.path.startsWith("/upgrade/") && upgrade_) return upgrade_->Handle(request.path.mid(9), request);
  if (request.path.startsWith("/static/") && request.path.endsWith(".png")) {
    const bool portrait = request.path.contains("portrait");
    return Png(portrait ? 90 : 450, portrait ? 90 : 254, QString::fromUtf8(request.path));
  }
  HttpResponse response;
  response.status = 404;
  response.content_type = "text/plain";
  response.body = "not found";
  return response;
}

QString StandinServices::Describe(const HttpRequest& request, const HttpResponse& response) {
  const QString path = QString::fromUtf8(request.path);
  QString kind = QStringLiteral("request");
  if (path == QLatin1String("/login/app_user/user_login/") || path == QLatin1String("/login/app_user/c_login/"))
    kind = QStringLiteral("sign-in");
  else if (path.startsWith(QLatin1String("/course/")))
    kind = QStringLiteral("course request");
  QString outcome = QStringLiteral("answered");
  if (response.status != 200) {
    outcome = QString("refused: HTTP %1").arg(response.status);
  } else if (response.content_type.startsWith("application/json")) {
    QByteArray body = response.body.trimmed();
    // Some login routes wrap their reply in parentheses.
    if (body.startsWith('(') && body.endsWith(')')) body = body.mid(1, body.size() - 2);
    // A body that does not parse gives an empty object, which matches no refusal below and stays
    // "answered".
    const QJsonObject reply = QJsonDocument::fromJson(body).object();
    const QString infos = reply.value("infos").toString();
    if (reply.value("flag").toString() == QLatin1String("0")) {
      // A missing login_status counts as 1, so only an explicit 0 is logged as a lost session.
      if (reply.value("login_status").toInt(1) == 0)
        outcome = QStringLiteral("refused: no session");
      else if (infos == BadSignReply().value("infos").toString())
        outcome = QStringLiteral("refused: wrong signature");
      else
        outcome = "refused: " + (infos.isEmpty() ? QStringLiteral("failed") : infos);
    } else if (reply.value("status").toString() == QLatin1String("n")) {
      const QString why = reply.value("message").toString() + reply.value("info").toString();
      outcome = "refused: " + (why.isEmpty() ? QStringLiteral("failed") : why);
    }
  }
  // Both are empty when the request line could not be split into its three parts.
  const QString method = request.method.isEmpty() ? QStringLiteral("?") : QString::fromLatin1(request.method);
  return kind + ' ' + method + ' ' + (path.isEmpty() ? QStringLiteral("?") : path) + ": " + outcome;
}

HttpResponse StandinServices::HandleLogin(const QByteArray& route, const HttpRequest& request) {
  return accounts_->Handle(route, request);
}

// The signature is checked before the session, so a request failing both is told about its
// signature. Every method other than POST is handled as a GET, with its signature in the query.
HttpResponse StandinServices::HandleCourse(const QByteArray& route, const HttpRequest& request) {
  if (request.method == "POST") {
    const Form form = DecodeForm(request.body);
    if (!FormSignOk(form)) return Json(BadSignReply());
    if (!HasSession(request)) return Json(NoSessionReply());
    return Json(course_.Post(route, form));
  }
  if (!QuerySignOk(request.query)) return Json(BadSignReply());
  if (!HasSession(request)) return Json(NoSessionReply());
  return Json(course_.Get(route, DecodeForm(request.query)));
}

}  // namespace standin

/*
 * Answers login, registration, binding and account requests from accounts held in memory, keyed by
 * phone. Handle decodes the form, records it, gives out a waiting refusal if there is one, then
 * tries the routes that need no form signature, and only after that checks the signature and goes
 * on to the signed ones. Within the signed routes a session check splits those open to anyone from
 * those for a logged-in user. Registration, binding, reset and password change write the same
 * password table that login reads, so a later request sees what an earlier one changed.
 */
#include "account_service.h"

#include <QHash>
#include <QImage>
#include <QJsonDocument>
#include <QLineF>
#include <QPainter>
#include <QRegularExpression>

#include "standin_replies.h"
#include "standin_services.h"

namespace standin {

namespace {

bool IsPhone(const QString& text) {
  static const QRegularExpression kPhone("^1[0-9]{10}$");
  return kPhone.match(text).hasMatch();
}

HttpResponse Body(const QByteArray& body, const QByteArray& content_type = "application/json; charset=utf-8") {
  HttpResponse response;
  response.content_type = content_type;
  response.body = body;
  return response;
}

// The callers use 0 for a bad phone number or a set refusal, 1 for a wrong picture code and 2 for
// a pass.
HttpResponse Recode(int recode, const QString& mag) {
  return Body(Wrapped(QJsonObject{{"recode", recode}, {"mag", mag}}));
}

// The picture code as a user can read it: its digits in seven-segment
// strokes (drawn without fonts, which a service process has none of).
QImage PictureCodeImage(const QString& digits) {
  // Segments a (top), b, c (right, top to bottom), d (bottom), e, f (left,
  // bottom to top), g (middle) of each digit.
  static const char* const kSegments[10] = {"abcdef", "bc", "abdeg", "abcdg", "bcfg",
                                            "acdfg",  "acdefg", "abc", "abcdefg", "abcdfg"};
  QImage image(72, 30, QImage::Format_RGB32);
  image.fill(QColor(0xf2, 0xf5, 0xfa));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0x2a, 0x4d, 0x8f), 2, Qt::SolidLine, Qt::RoundCap));
  for (int i = 0; i < digits.size(); ++i) {
    const int digit = digits.at(i).digitValue();
    // A character that is no digit leaves a gap, as each place comes from the index: digit 0 spans
    // x 10 to 18, digit 3 spans 52 to 60 of the 72 pixels.
    if (digit < 0) continue;
    const qreal left = 10 + i * 14, right = left + 8, top = 6, middle = 15, bottom = 24;
    const QHash<char, QLineF> lines = {{'a', {left, top, right, top}},         {'b', {right, top, right, middle}},
                                       {'c', {right, middle, right, bottom}},  {'d', {left, bottom, right, bottom}},
                                       {'e', {left, middle, left, bottom}},    {'f', {left, top, left, middle}},
                                       {'g', {left, middle, right, middle}}};
    // A "1" has the segments "bc", so only the two right-hand strokes are drawn.
    for (const char* segment = kSegments[digit]; *segment; ++segment) painter.drawLine(lines.value(*segment));
  }
  return image;
}

}  // namespace

// Reads the fixtures at once, so the server must already hold them when it makes this object, and
// must outlive it, as only the pointer is kept.
AccountService::AccountService(StandinServices* server) : server_(server) {
  const QJsonObject& fixtures = server_->Fixtures();
  passwords_.insert(fixtures.value("user").toObject().value("phone").toString(),
                    fixtures.value("password").toString());
}

// Holds one refusal per route: a second call before the request comes replaces the first. The
// route must be spelled as Handle gets it, without the "/login/" prefix.
void AccountService::RefuseNext(const QByteArray& route, const QString& text, const QString& tip) {
  refusals_.insert(route, {text, tip});
}

bool AccountService::CodeOk(const Form& form, const char* key) const {
  return form.value(key) == server_->Fixtures().value("sms_code").toString();
}

// The fixture user's phone gets the fixture record; another phone gets a made-up one whose uid
// lies between 20000 and 29999 (a hash of 123456 gives 23456), so two phones may share a uid.
QJsonObject AccountService::UserData(const QString& phone) const {
  QJsonObject user = server_->Fixtures().value("user").toObject();
  if (user.value("phone").toString() != phone) {
    user = QJsonObject{{"uid", QString::number(20000 + qHash(phone) % 10000)},
                       {"nickname", QStringLiteral("新同学")},
                       {"phone", phone},
                       {"head_portrait", ""},
                       {"head_number", "0"}};
  }
  // Applied last, so that a changed nickname covers the fixture's own as well as the made-up one.
  if (nicknames_.contains(phone)) user.insert("nickname", nicknames_.value(phone));
  return user;
}

// The common end of password login, registration and partner login: each success asks the server
// for a new session and sends it with the user's data.
HttpResponse AccountService::LoggedIn(const QString& phone) {
  return server_->Json(FlagReply(true, "", UserData(phone)), server_->NewSession());
}

HttpResponse AccountService::Credentials(bool ok, const QString& message) const {
  if (!ok) return server_->Json(QJsonObject{{"status", "n"}, {"message", message}});
  return server_->Json(QJsonObject{{"status", "y"}, {"data", server_->Fixtures().value("im_info")}});
}

// On a wrong entry the binding routes pass the name of the form field at fault as `tip`, such as
// "password_dl".
HttpResponse AccountService::Status(bool ok, const QString& info, const QString& tip) const {
  return Body(Wrapped(QJsonObject{{"status", ok ? "y" : "n"}, {"info", info}, {"tip", tip}}));
}

HttpResponse AccountService::Handle(const QByteArray& route, const HttpRequest& request) {
  const bool post = request.method == "POST";
  const Form form = DecodeForm(post ? request.body : request.query);
  // Recorded before any check, so refused and badly signed requests are in the list too.
  received_.append({route, form});
  if (refusals_.contains(route)) {
    // Taking the refusal out makes it count once. It goes out before the signature and session
    // checks and before any account is touched, in the envelope the route's usual reply has.
    const auto refusal = refusals_.take(route);
    if (route.startsWith("foreusertest/")) return Status(false, refusal.first, refusal.second);
    if (route.startsWith("send_message/setphonezc/")) return Recode(0, refusal.first);
    if (route == "app_user/get_im_info/") return Credentials(false, refusal.first);
    return server_->Json(FlagReply(false, refusal.first));
  }
  bool handled = false;
  HttpResponse response = Unsigned(route, form, request, &handled);
  if (handled) return response;
  // The GET routes have all had their chance in Unsigned; what is left must be a POST.
  if (!post) return server_->Json(FlagReply(false, QStringLiteral("不支持的请求")));
  if (!server_->FormSignOk(form)) return server_->Json(BadSignReply());
  return Signed(route, form, request);
}

// `handled` is set true first, so that each return inside a route counts as an answer, refusals
// included; only falling past the last route sets it back and sends Handle on to the signed
// routes.
HttpResponse AccountService::Unsigned(const QByteArray& route, const Form& form, const HttpRequest& request,
                                      bool* handled) {
  *handled = true;
  if (route.startsWith("connect2/")) {
    // Noted for every path under "connect2/", so a request for the page's picture adds an entry as
    // well.
    partner_user_agents_.append(request.headers.value("rbq-user-agent"));
    if (route == "connect2/c/oauth/index.php") return PartnerPage(request, true);
    if (route == "connect2/x/index.php") return PartnerPage(request, false);
    return server_->Png(48, 48, QString::fromUtf8(route));
  }
  if (route == "send_message/seccode/" || route == "foreusertest/seccode/")
    return StandinServices::PngReply(PictureCodeImage(kPictureCode));
  // "y" means that the number is still free, "n" that it has an account.
  if (route == "foreusertest/existence/") {
    if (passwords_.contains(form.value("param"))) return Status(false, QStringLiteral("该手机号已注册"));
    return Status(true, "");
  }
  if (route == "send_message/setphonezc/") {
    if (!IsPhone(form.value("user"))) return Recode(0, QStringLiteral("手机号格式不正确"));
    if (form.value("msgpic") != kPictureCode) return Recode(1, QStringLiteral("图形验证码错误"));
    return Recode(2, "");
  }
  // Binding to an existing account: the sid only has to be present, then the picture code and last
  // the password are checked, and the first failure is the one reported. Nothing is stored.
  if (route == "foreusertest/bindingdl/") {
    if (form.value("php_new_123sid").isEmpty()) return Status(false, QStringLiteral("授权已失效"));
    if (form.value("secode_dl") != kPictureCode) return Status(false, QStringLiteral("图形验证码错误"), "secode_dl");
    // value() gives an empty string for an unknown phone, which would equal an empty password;
    // contains() turns that case down.
    if (passwords_.value(form.value("username_dl")) != form.value("password_dl") ||
        !passwords_.contains(form.value("username_dl")))
      return Status(false, QStringLiteral("账号或密码错误"), "password_dl");
    return Status(true, "");
  }
  // Binding with a new account: the account is added only after every check has passed, and can
  // then log in with its password through "app_user/user_login/".
  if (route == "foreusertest/bindingzc/") {
    if (form.value("php_new_123sid").isEmpty()) return Status(false, QStringLiteral("授权已失效"));
    if (form.value("msgpicverify") != kPictureCode)
      return Status(false, QStringLiteral("图形验证码错误"), "msgpicverify");
    if (!CodeOk(form, "verify_zc")) return Status(false, QStringLiteral("短信验证码错误"), "verify_zc");
    if (passwords_.contains(form.value("username_zc")))
      return Status(false, QStringLiteral("该手机号已注册"), "username_zc");
    passwords_.insert(form.value("username_zc"), form.value("password_zc"));
    return Status(true, "");
  }
  if (route == "app_user/get_im_info/" && request.method == "GET") {
    // Signed query; the messaging account and token of the logged-in user,
    // which the development messaging server's demo accounts know.
    if (!server_->QuerySignOk(request.query)) return Credentials(false, QStringLiteral("签名错误"));
    if (!server_->HasSession(request)) return Credentials(false, QStringLiteral("请先登录"));
    return Credentials(true, QString());
  }
  // Only the sid of the linked account logs in, and it does so as the fixture user; kNewSid is
  // refused like any other.
  if (route == "app_user/c_login/" && request.method == "GET") {
    if (form.value("scode") != kLinkedSid) return server_->Json(FlagReply(false, QStringLiteral("授权已失效")));
    return LoggedIn(server_->Fixtures().value("user").toObject().value("phone").toString());
  }
  *handled = false;
  return HttpResponse();
}

// Handle has checked the form's signature by now. Routes above the session check work without a
// login; a new route that needs one belongs below it.
HttpResponse AccountService::Signed(const QByteArray& route, const Form& form, const HttpRequest& request) {
  const QString phone = form.value("username");
  if (route == "app_user/user_login/") {
    if (!passwords_.contains(phone) || passwords_.value(phone) != form.value("password"))
      return server_->Json(FlagReply(false, QStringLiteral("账号或密码错误")));
    return LoggedIn(phone);
  }
  if (route == "app_user/register/") {
    if (!CodeOk(form, "code")) return server_->Json(FlagReply(false, QStringLiteral("短信验证码错误")));
    if (passwords_.contains(phone)) return server_->Json(FlagReply(false, QStringLiteral("该手机号已注册")));
    passwords_.insert(phone, form.value("password"));
    return LoggedIn(phone);
  }
  if (route == "app_user/send_sms_code/") {
    if (!IsPhone(phone)) return server_->Json(FlagReply(false, QStringLiteral("手机号格式不正确")));
    // "use" "1" is for registering and wants an unknown number, "2" wants a registered one; other
    // values skip both tests. No message goes out: the code that passes later is the fixtures'
    // "sms_code".
    if (form.value("use") == "1" && passwords_.contains(phone))
      return server_->Json(FlagReply(false, QStringLiteral("该手机号已注册")));
    if (form.value("use") == "2" && !passwords_.contains(phone))
      return server_->Json(FlagReply(false, QStringLiteral("该手机号未注册")));
    return server_->Json(FlagReply(true, QStringLiteral("验证码已发送")));
  }
  // Checking does not use the code up, so the same one still passes in the reset that follows.
  if (route == "app_user/verification_sms_code/") {
    const bool ok = CodeOk(form, "code") && passwords_.contains(phone);
    return server_->Json(FlagReply(ok, ok ? "" : QStringLiteral("验证码错误")));
  }
  if (route == "app_user/reset_password/") {
    // This route names the account in "phone", not in "username" as the routes above do.
    const QString reset_phone = form.value("phone");
    if (!CodeOk(form, "code") || !passwords_.contains(reset_phone))
      return server_->Json(FlagReply(false, QStringLiteral("验证码错误")));
    passwords_.insert(reset_phone, form.value("new_password"));
    return server_->Json(FlagReply(true, QStringLiteral("密码已重置")));
  }
  // An unknown route without a session gets this reply too, not the one for unsupported requests.
  if (!server_->HasSession(request)) return server_->Json(NoSessionReply());
  const QString user_phone = server_->Fixtures().value("user").toObject().value("phone").toString();
  if (route == "app_user/update_user_nickname/") {
    nicknames_.insert(user_phone, form.value("nickname"));
    return server_->Json(FlagReply(true, QStringLiteral("修改成功"), QJsonObject{{"nickname", form.value("nickname")}}));
  }
  if (route == "app_user/change_password/") {
    if (passwords_.value(phone) != form.value("old_password") || !passwords_.contains(phone))
      return server_->Json(FlagReply(false, QStringLiteral("原密码错误")));
    passwords_.insert(phone, form.value("new_password"));
    return server_->Json(FlagReply(true, QStringLiteral("修改成功")));
  }
  if (route == "app_user/update_user_head_portrait/") {
    // Only the reply carries the new address, as accounts keep no portrait: a "head_portrait" of 3
    // gives "{base}static/portrait_3.png".
    const QString address = "{base}static/portrait_" + form.value("head_portrait") + ".png";
    return server_->Json(FlagReply(true, QStringLiteral("修改成功"), QJsonObject{{"head_portrait", address}}));
  }
  return server_->Json(FlagReply(false, QStringLiteral("不支持的请求")));
}

// Both partners share the page and differ in the title only. A return address that does not start
// with the client's own scheme gets a plain text reply instead of links.
HttpResponse AccountService::PartnerPage(const HttpRequest& request, bool qq) {
  const QString uri = DecodeForm(request.query).value("uri");
  if (!uri.startsWith("zeltovorlin://")) return Body("missing return address", "text/plain");
  // The parameters are joined on as they are, so `uri` must already end where a query can go on,
  // such as after "?". client=1 carries the sid that "app_user/c_login/" accepts, client=2 the one
  // that has no account yet.
  const QString linked = (uri + "client=1&php_new_123sid=" + kLinkedSid).toHtmlEscaped();
  const QString fresh = (uri + "client=2&php_new_123sid=" + kNewSid).toHtmlEscaped();
  QString script;
  // "1" follows the first link once the page has loaded; any other value that is not empty follows
  // the second.
  if (!partner_auto_return_.isEmpty()) {
    script = QString("<script>window.addEventListener('load',function(){location.href=document.getElementById('%1')"
                     ".href;});</script>")
                 .arg(partner_auto_return_ == "1" ? "linked" : "new");
  }
  // One arg() call with all the texts fills the places in a single pass, so a "%2" inside a return
  // address is not taken for a place of its own.
  const QString page =
      QString("<!DOCTYPE html><html><head><meta charset='utf-8'><title>%1</title></head>"
              "<body style='font-family:sans-serif;text-align:center;padding-top:60px'>"
              "<img src='/login/connect2/partner.png' width='48' height='48'><h3>%1</h3>"
              "<p><a id='linked' href='%2'>%3</a></p><p><a id='new' href='%4'>%5</a></p>%6</body></html>")
          .arg(qq ? QStringLiteral("QQ 授权登录（演示）") : QStringLiteral("微信授权登录（演示）"), linked,
               QStringLiteral("以已绑定的账号登录"), fresh, QStringLiteral("以新的合作账号登录"), script);
  return Body(page.toUtf8(), "text/html; charset=utf-8");
}

}  // namespace standin

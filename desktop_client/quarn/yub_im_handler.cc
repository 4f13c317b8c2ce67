#include "quarn/yub_im_handler.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "quarn/client_config.h"
#include "quarn/log_handler.h"
#include "yub_sdk/yub_client.h"
#include "yub_sdk/yub_session.h"

namespace {

constexpr int kResultOk = 200;
constexpr int kLoginStepResult = 3;
constexpr int kSessionTypeP2P = 0;

// The library is one per process: the handler that initialised it.
std::atomic<YubIMHandler*> g_owner{nullptr};

YubIMHandler* Handler(const void* user_data) {
  return static_cast<YubIMHandler*>(const_cast<void*>(user_data));
}

QJsonObject ReadObject(const char* json) {
  return json ? QJsonDocument::fromJson(QByteArray(json)).object() : QJsonObject();
}

// One login or relogin report. The library reports progress (connecting,
// link up, request sent) before the outcome; the outcome is the result step,
// or a failure after which it does not try again by itself.
struct LoginReport {
  bool final = false;
  bool ok = false;
  int code = 0;
};

LoginReport ReadLoginReport(const char* json) {
  const QJsonObject report = ReadObject(json);
  LoginReport read;
  read.code = report.value("err_code").toInt();
  read.ok = read.code == kResultOk;
  read.final = report.value("login_step").toInt() == kLoginStepResult ||
               (!read.ok && !report.value("retrying").toBool());
  return read;
}

// The private conversations of a session list and its total unread count.
QList<LiveIMSessionData> ReadPrivateSessions(const QJsonObject& list) {
  QList<LiveIMSessionData> sessions;
  for (const QJsonValue& value : list.value("content").toArray()) {
    const QJsonObject session = value.toObject();
    if (session.value("type").toInt() != kSessionTypeP2P) continue;
    LiveIMSessionData data;
    data.id = session.value("id").toString();
    data.name = data.id;
    data.last_message = session.value("msg_body").toString();
    data.time = static_cast<qint64>(session.value("msg_time").toDouble());
    data.unread = session.value("unread_count").toInt();
    sessions.append(data);
  }
  return sessions;
}

}  // namespace

YubIMHandler::YubIMHandler(QObject* parent) : LiveIM(parent) {}

YubIMHandler::~YubIMHandler() { Release(); }

QByteArray YubIMHandler::InitJson(const QString& appkey, const QString& settings) {
  QJsonObject init;
  if (!settings.trimmed().isEmpty()) {
    const QJsonDocument document = QJsonDocument::fromJson(settings.toUtf8());
    if (!document.isObject()) return QByteArray();
    init = document.object();
  }
  init.insert("app_key", appkey);
  return QJsonDocument(init).toJson(QJsonDocument::Compact);
}

bool YubIMHandler::Init(const QString& appkey, const QString& data_folder) {
  if (inited_) return true;
  YubIMHandler* none = nullptr;
  if (!g_owner.compare_exchange_strong(none, this)) {
    create_log("im: init refused: another handler holds the messaging library");
    return false;
  }
  const QByteArray json = InitJson(appkey, quarn::ConfigValue("im_settings", QString()));
  if (json.isEmpty() || appkey.isEmpty()) {
    create_log("im: init refused: no app key, or the configured im_settings are not a JSON object");
    g_owner = nullptr;
    return false;
  }
  if (!yub_client_init(data_folder.toUtf8().constData(), "", json.constData())) {
    create_log("im: the messaging library did not start (see its own log)");
    g_owner = nullptr;
    return false;
  }
  inited_ = true;
  appkey_ = appkey.toUtf8();
  // Registrations are lost at every clean-up, so they follow each start.
  yub_client_reg_kickout_cb("", &YubIMHandler::OnKickout, this);
  yub_client_reg_disconnect_cb("", &YubIMHandler::OnDisconnect, this);
  yub_client_reg_auto_relogin_cb("", &YubIMHandler::OnRelogin, this);
  yub_session_reg_change_cb("", &YubIMHandler::OnSessionChange, this);
  create_log("im: messaging library started");
  return true;
}

bool YubIMHandler::Login(const QString& accid, const QString& token) {
  if (!inited_ || accid.isEmpty() || token.isEmpty()) {
    create_log("im: login refused: the handler is not initialised or the credentials are empty");
    return false;
  }
  create_log("im: login of " + accid);
  yub_client_login(appkey_.constData(), accid.toUtf8().constData(), token.toUtf8().constData(), "",
                   &YubIMHandler::OnLogin, this);
  return true;
}

void YubIMHandler::Release() {
  if (!inited_.exchange(false)) return;
  // Logs out first when logged in and returns once the library has stopped
  // every thread that could call back into this handler.
  yub_client_cleanup2(nullptr);
  g_owner = nullptr;
  create_log("im: messaging library stopped");
}

void YubIMHandler::QuerySessions() {
  if (inited_) yub_session_query_all_recent_session_async("", &YubIMHandler::OnSessions, this);
}

void YubIMHandler::OnLogin(const char* json, const void* user_data) {
  const LoginReport report = ReadLoginReport(json);
  if (!report.final) return;
  YubIMHandler* handler = Handler(user_data);
  emit handler->IMLoginResultSignal(report.ok, QString::number(report.code));
  if (report.ok) handler->QuerySessions();
}

void YubIMHandler::OnRelogin(const char* json, const void* user_data) {
  const LoginReport report = ReadLoginReport(json);
  if (!report.final) return;
  YubIMHandler* handler = Handler(user_data);
  emit handler->IMReLoginResultSignal(report.ok, QString::number(report.code));
  if (report.ok) handler->QuerySessions();
}

void YubIMHandler::OnKickout(const char* json, const void* user_data) {
  const QString reason = QString::number(ReadObject(json).value("reason_code").toInt());
  emit Handler(user_data)->IMKickoutSignal(reason);
}

void YubIMHandler::OnDisconnect(const char*, const void* user_data) { emit Handler(user_data)->IMDisconnectSignal(); }

// The first argument is the list's total unread count, not a result code:
// every answer, an empty list included, updates the badge.
void YubIMHandler::OnSessions(int unread_total, const char* json, const char*, const void* user_data) {
  emit Handler(user_data)->IMSessionsResultSignal(unread_total, ReadPrivateSessions(ReadObject(json)));
}

void YubIMHandler::OnSessionChange(int code, const char*, int, const char*, const void* user_data) {
  // The change report carries one session; the list and its total come from
  // a fresh query so that the badge and the chat list agree.
  if (code == kResultOk) Handler(user_data)->QuerySessions();
}

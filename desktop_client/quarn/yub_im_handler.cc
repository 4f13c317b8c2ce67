#include "quarn/yub_im_handler.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include "quarn/client_config.h"
#include "quarn/log_handler.h"
#include "quarn/yub_im_json.h"
#include "yub_sdk/yub_client.h"
#include "yub_sdk/yub_data_sync.h"
#include "yub_sdk/yub_msglog.h"
#include "yub_sdk/yub_session.h"
#include "yub_sdk/yub_talk.h"
#include "yub_sdk/yub_user.h"

namespace {

constexpr int kResultOk = 200;
constexpr int kLoginStepResult = 3;
constexpr int kSessionTypeP2P = 0;
// The data-sync report of the whole login sync, and its status when done.
constexpr int kSyncTypeAll = 2000;
constexpr int kSyncStatusDone = 1;

using yub_im_json::ReadObject;

// Answers the chat needs nothing of.
void Ignore(int, const char*, int, const char*, const void*) {}
void IgnoreResult(int, const char*, const char*, const void*) {}

// The library is one per process: the handler that initialised it.
std::atomic<YubIMHandler*> g_owner{nullptr};

YubIMHandler* Handler(const void* user_data) {
  return static_cast<YubIMHandler*>(const_cast<void*>(user_data));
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
  yub_data_sync_reg_complete_cb(&YubIMHandler::OnSync, this);
  yub_talk_reg_receive_cb("", &YubIMHandler::OnReceive, this);
  yub_talk_reg_receive_msgs_cb("", &YubIMHandler::OnReceiveBatch, this);
  yub_talk_reg_ack_cb("", &YubIMHandler::OnAck, this);
  create_log("im: messaging library started");
  return true;
}

bool YubIMHandler::Login(const QString& accid, const QString& token) {
  if (!inited_ || accid.isEmpty() || token.isEmpty()) {
    create_log("im: login refused: the handler is not initialised or the credentials are empty");
    return false;
  }
  create_log("im: login of " + accid);
  me_ = accid.toLower();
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
  emit Handler(user_data)->IMSessionsResultSignal(unread_total, yub_im_json::ReadPrivateSessions(ReadObject(json)));
}

// The library answers the session queries in the order they were asked, and
// one asked after the sync's end sees every message the sync brought: its
// answer is the first count that is known to be whole.
void YubIMHandler::OnSync(int sync_type, int status, const char*, const void* user_data) {
  if (sync_type != kSyncTypeAll || status != kSyncStatusDone) return;
  YubIMHandler* handler = Handler(user_data);
  if (handler->inited_)
    yub_session_query_all_recent_session_async("", &YubIMHandler::OnSessionsAfterSync, handler);
}

void YubIMHandler::OnSessionsAfterSync(int unread_total, const char* json, const char* json_ext,
                                       const void* user_data) {
  OnSessions(unread_total, json, json_ext, user_data);
  emit Handler(user_data)->IMSyncedSignal();
}

void YubIMHandler::OnSessionChange(int code, const char*, int, const char*, const void* user_data) {
  // The change report (or a session's answer: marked read) carries one
  // session; the list and its total come from a fresh query so that the
  // badge and the chat list agree.
  if (code == kResultOk) Handler(user_data)->QuerySessions();
}

void YubIMHandler::QueryMessages(const QString& peer, int limit, qint64 before_time) {
  if (!inited_ || peer.isEmpty()) return;
  yub_msglog_query_msg_async(peer.toUtf8().constData(), kSessionTypeP2P, limit, before_time, "",
                             &YubIMHandler::OnMessages, this);
}

LiveIMMessageData YubIMHandler::SendText(const QString& peer, const QString& text) {
  LiveIMMessageData message;
  if (!inited_ || peer.isEmpty() || text.isEmpty()) return message;
  message.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  message.peer = peer;
  message.from = me_;
  message.kind = kLiveIMText;
  message.body = text;
  message.time = QDateTime::currentMSecsSinceEpoch();
  message.state = kLiveIMSending;
  const QByteArray json = yub_im_json::TextMessage(peer, message.id, text, message.time);
  message.json = QString::fromUtf8(json);
  // The outcome, success or failure, comes through the acknowledgement.
  yub_talk_send_msg(json.constData(), "", nullptr, this);
  return message;
}

void YubIMHandler::MarkRead(const QString& peer, const LiveIMMessageData& last_received) {
  if (!inited_ || peer.isEmpty()) return;
  const QByteArray id = peer.toUtf8();
  // The history's statuses follow once the session is marked: marked first,
  // they would leave the session nothing unread to tell the server about.
  yub_session_set_unread_count_zero_async(kSessionTypeP2P, id.constData(), "", &YubIMHandler::OnMarkedRead, this);
  if (!last_received.id.isEmpty() && !last_received.Outgoing())
    yub_msglog_send_receipt_async(last_received.json.toUtf8().constData(), nullptr, &IgnoreResult, this);
}

void YubIMHandler::QueryUserCards(const QStringList& accids) {
  if (!inited_ || accids.isEmpty()) return;
  const QByteArray list = QJsonDocument(QJsonArray::fromStringList(accids)).toJson(QJsonDocument::Compact);
  yub_user_get_user_name_card_online(list.constData(), "", &YubIMHandler::OnCards, this);
}

void YubIMHandler::OnMarkedRead(int code, const char* json, int total_unread, const char* json_ext,
                                const void* user_data) {
  const QByteArray id = ReadObject(json).value("id").toString().toUtf8();
  if (!id.isEmpty()) yub_msglog_batch_status_read_async(id.constData(), kSessionTypeP2P, "", &Ignore, user_data);
  OnSessionChange(code, json, total_unread, json_ext, user_data);
}

void YubIMHandler::OnMessages(int code, const char* id, int to_type, const char* json, const char*,
                              const void* user_data) {
  if (code != 200 || to_type != kSessionTypeP2P || !id) return;
  YubIMHandler* handler = Handler(user_data);
  emit handler->IMMessagesResultSignal(QString::fromUtf8(id),
                                       yub_im_json::ReadMessages(ReadObject(json), handler->me_));
}

void YubIMHandler::OnReceive(const char* json, const char*, const void* user_data) {
  YubIMHandler* handler = Handler(user_data);
  LiveIMMessageData message;
  if (yub_im_json::ReadReceived(ReadObject(json), handler->me_, &message)) emit handler->IMMessageSignal(message);
}

void YubIMHandler::OnReceiveBatch(const char* json, const char*, const void* user_data) {
  YubIMHandler* handler = Handler(user_data);
  const QJsonArray batch = json ? QJsonDocument::fromJson(QByteArray(json)).array() : QJsonArray();
  for (const QJsonValue& report : batch) {
    LiveIMMessageData message;
    if (yub_im_json::ReadReceived(report.toObject(), handler->me_, &message)) emit handler->IMMessageSignal(message);
  }
}

void YubIMHandler::OnAck(const char* json, const void* user_data) {
  QString id;
  bool sent = false;
  if (yub_im_json::ReadAck(ReadObject(json), &id, &sent))
    emit Handler(user_data)->IMSendStateSignal(id, sent ? kLiveIMSent : kLiveIMSendFailed);
}

void YubIMHandler::OnCards(const char* json, const char*, const void* user_data) {
  emit Handler(user_data)->IMUserCardsSignal(yub_im_json::ReadCards(json));
}

/*
 * Takes one chatroom session from asking for enter data through entering and being entered to
 * having left, with `state_` deciding which calls and reports count. The C callbacks copy their
 * text and go through YubChatroomLibrary::Deliver, so the handlers run later on the GUI thread and
 * the members need no lock. Because reports are queued, one can arrive after the state has moved
 * on, and the handlers that depend on the stage check it first. Once a room has left it cannot be
 * entered again; another entry needs a new object.
 */
#include "quarn/yub_chatroom_room.h"

#include <algorithm>
#include <memory>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUuid>

#include "quarn/log_handler.h"
#include "quarn/yub_chatroom_json.h"
#include "quarn/yub_chatroom_library.h"
#include "yub_chatroom_sdk/yub_chatroom.h"
#include "yub_chatroom_sdk/yub_chatroom_msg.h"
#include "yub_chatroom_sdk/yub_chatroom_operations.h"
#include "yub_sdk/yub_client.h"
#include "yub_sdk/yub_plugin.h"

namespace {

constexpr int kResultOk = 200;
// The enter data was refused, or no room core was free.
constexpr int kEnterRefused = 20000;
// A warning of the set-up step: the entry goes on.
constexpr int kEnterDataWarning = 20003;
// No messaging sign-in to ask the enter data with.
constexpr int kNotSignedIn = 20001;
// The steps OnEnterReport acts on; reports of other steps pass without effect.
constexpr int kStepInit = 1;
constexpr int kStepLinkResult = 3;
constexpr int kStepLoginResult = 5;
// How long a leaving room waits for the server's answer before it counts
// itself left (the link may be down).
constexpr int kExitWaitMs = 5000;
// Handed to OnExitReport in place of a server answer, so a timeout leaves by the same path.
constexpr int kExitTimedOut = 408;
// The recent messages shown at entry, and the members listed.
constexpr int kHistoryLimit = 20;
constexpr int kMemberLimit = 100;
// Members by page: those online, in order of entry.
constexpr int kMembersOnline = 0;

// The IM library answers each request once, on its own thread (or before
// returning); the room id travels with the request.
void OnEnterDataAnswer(int code, const char* enter_data, const char*, const void* user_data) {
  // Takes over the id allocated in Enter and frees it on return. Only the id travels, not a room
  // pointer, so an answer for a room that is already gone finds no route and is dropped.
  std::unique_ptr<const qint64> room_id(static_cast<const qint64*>(user_data));
  // Copied because the room reads the text later, after this callback has returned.
  const QByteArray data = enter_data ? QByteArray(enter_data) : QByteArray();
  YubChatroomLibrary::Deliver(*room_id, [code, data](YubChatroomRoom* room) { room->OnEnterData(code, data); });
}

// The room id arrives as an argument here, so the request needs no user data of its own.
void OnHistory(int64_t room_id, int code, const char* result, const char*, const void*) {
  const QByteArray json = result ? QByteArray(result) : QByteArray();
  YubChatroomLibrary::Deliver(room_id, [code, json](YubChatroomRoom* room) { room->OnHistoryReport(code, json); });
}

void OnMembers(int64_t room_id, int code, const char* result, const char*, const void*) {
  const QByteArray json = result ? QByteArray(result) : QByteArray();
  YubChatroomLibrary::Deliver(room_id, [code, json](YubChatroomRoom* room) { room->OnMembersReport(code, json); });
}

QByteArray Compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

}  // namespace

YubChatroomRoom::YubChatroomRoom(QObject* parent) : QObject(parent) {
  qRegisterMetaType<LiveRoomMember>();
  qRegisterMetaType<QList<LiveRoomMember>>();
  qRegisterMetaType<LiveRoomMessage>();
  qRegisterMetaType<QList<LiveRoomMessage>>();
}

YubChatroomRoom::~YubChatroomRoom() {
  // In these states the library may still hold the room. The exit must come before Release, which
  // may drop the last hold and clean the library up.
  if (state_ == State::kEntering || state_ == State::kEntered || state_ == State::kLeaving) yub_chatroom_exit(room_id_);
  Release();
}

void YubChatroomRoom::Enter(qint64 room_id, const QString& nick) {
  if (state_ != State::kIdle) return;
  room_id_ = room_id;
  nick_ = nick;
  YubChatroomLibrary::Hold();
  held_ = true;
  // The route has to stand before the request is made: the answer may come before the call
  // returns, and Deliver drops reports that have no route.
  YubChatroomLibrary::Route(room_id_, this);
  state_ = State::kAskingData;
  // The messaging library answers nothing once it is cleaned up (a signed-out
  // client has stopped it), so without a sign-in the room is not asked for.
  if (yub_client_get_login_state("") != kYUBLoginStateLogin) {
    create_log(QString("room: no messaging sign-in to enter chatroom %1 with").arg(room_id_));
    // Deferred to the event loop so that the failure signal is not emitted inside Enter. It takes
    // the path of a real answer, so an Exit called in between makes OnEnterData ignore it.
    QTimer::singleShot(0, this, [this] { OnEnterData(kNotSignedIn, QByteArray()); });
    return;
  }
  create_log(QString("room: asking for the enter data of chatroom %1").arg(room_id_));
  // The allocated id now belongs to OnEnterDataAnswer.
  yub_plugin_chatroom_request_enter_async(room_id_, "", &OnEnterDataAnswer, new qint64(room_id_));
}

void YubChatroomRoom::OnEnterData(int code, const QByteArray& enter_data) {
  // Exit may have been called while the request was running; the late answer must not start an
  // entry then.
  if (state_ != State::kAskingData) return;
  if (code != kResultOk) {
    create_log(QString("room: no enter data for chatroom %1 (%2)").arg(room_id_).arg(code));
    Fail(code);
    return;
  }
  state_ = State::kEntering;
  const QByteArray info = yub_chatroom_json::EnterInfo(nick_);
  if (!yub_chatroom_enter(room_id_, enter_data.constData(), info.constData())) {
    // Nothing of the room was left in the library.
    state_ = State::kAskingData;
    // With the state set back, Fail skips yub_chatroom_exit, as there is no room in the library to
    // leave.
    Fail(kEnterRefused);
  }
}

void YubChatroomRoom::OnEnterReport(int step, int code, const QByteArray& result) {
  // After the first failure or success the state has changed, so further step reports cannot
  // signal the outcome twice.
  if (state_ != State::kEntering) return;
  // Step 1 with 20003 falls through the whole chain and the entry goes on, as does step 3 with
  // 200. Step 5 with 200 completes it, and any other code at steps 3 or 5 fails it.
  if (step == kStepInit && code != kResultOk && code != kEnterDataWarning) {
    Fail(code);
  } else if ((step == kStepLinkResult || step == kStepLoginResult) && code != kResultOk) {
    Fail(code);
  } else if (step == kStepLoginResult) {
    const QJsonObject entered = QJsonDocument::fromJson(result).object();
    yub_chatroom_json::ReadMember(entered.value("my_info").toObject(), &me_);
    state_ = State::kEntered;
    create_log(QString("room: entered chatroom %1 as %2").arg(room_id_).arg(me_.account));
    // The list starts with one's own record, so one's own messages do not count as coming from an
    // unknown sender before the first list arrives.
    members_ = {me_};
    emit EnteredSignal(yub_chatroom_json::OnlineCount(entered), me_);
    // The answers to both queries are queued, so listeners get EnteredSignal before any message or
    // member list.
    QueryHistory();
    QueryMembers();
  }
}

void YubChatroomRoom::Fail(int code) {
  // A room the library holds would keep trying by itself: it is left.
  if (state_ == State::kEntering) yub_chatroom_exit(room_id_);
  // The state changes before the signal goes out, so a slot that calls Exit finds the room already
  // left and causes no second signal.
  state_ = State::kLeft;
  create_log(QString("room: could not enter chatroom %1 (%2)").arg(room_id_).arg(code));
  Release();
  emit EnterFailedSignal(code);
}

void YubChatroomRoom::Exit() {
  // Only a fully entered room waits for the server's answer; from the earlier stages the room
  // counts as left at once, with code 200 and reason 0.
  switch (state_) {
    case State::kEntered:
      state_ = State::kLeaving;
      create_log(QString("room: leaving chatroom %1").arg(room_id_));
      yub_chatroom_exit(room_id_);
      // Whichever comes first, the answer or the timer, sets kLeft, and OnExitReport ignores the
      // other, so LeftSignal is emitted once. The timer dies with the room.
      QTimer::singleShot(kExitWaitMs, this, [this] { OnExitReport(kExitTimedOut, 0); });
      return;
    case State::kLeaving:
    case State::kLeft:
      return;
    case State::kEntering:
      yub_chatroom_exit(room_id_);
      break;
    case State::kIdle:
    // Nothing has been entered in the library yet, so there is nothing to exit; an answer still on
    // its way is dropped.
    case State::kAskingData:
      break;
  }
  state_ = State::kLeft;
  Release();
  emit LeftSignal(kResultOk, 0);
}

void YubChatroomRoom::OnExitReport(int code, int reason) {
  // An entered room is accepted too, since the session can end without Exit having been called.
  if (state_ != State::kEntered && state_ != State::kLeaving) return;
  state_ = State::kLeft;
  create_log(QString("room: left chatroom %1 (%2, reason %3)").arg(room_id_).arg(code).arg(reason));
  Release();
  emit LeftSignal(code, reason);
}

void YubChatroomRoom::OnLinkReport(int condition) {
  if (state_ == State::kEntered) emit LinkSignal(condition);
}

void YubChatroomRoom::Release() {
  // Each room gives back its hold once. The destructor calls this again after Exit or Fail, and a
  // second Drop would take away a hold belonging to another room.
  if (!held_) return;
  held_ = false;
  YubChatroomLibrary::Forget(room_id_, this);
  YubChatroomLibrary::Drop();
}

LiveRoomMessage YubChatroomRoom::SendText(const QString& text) {
  LiveRoomMessage message;
  // The empty id of the returned message tells the caller that nothing was sent.
  if (state_ != State::kEntered || text.isEmpty()) return message;
  message.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  message.from = me_.account;
  message.from_nick = me_.nick;
  message.body = text;
  message.time = QDateTime::currentMSecsSinceEpoch();
  message.mine = true;
  message.sending = true;
  // The outcome, whatever it is, comes once through the acknowledgement.
  yub_chatroom_send_msg(room_id_, yub_chatroom_json::TextMessage(message.id, text).constData());
  return message;
}

void YubChatroomRoom::OnSendAck(int code, const QByteArray& msg_json) {
  const QString id = QJsonDocument::fromJson(msg_json).object().value("client_msg_id").toString();
  // Not tied to the state, so an acknowledgement that arrives while the room is leaving still
  // settles its message.
  if (!id.isEmpty()) emit SendResultSignal(id, code == kResultOk);
}

void YubChatroomRoom::OnMessagesReport(const QByteArray& json, bool batch) {
  if (state_ != State::kEntered) return;
  const QJsonDocument document = QJsonDocument::fromJson(json);
  // A single message is wrapped in an array so that both kinds share one reader. Malformed JSON
  // yields no messages, and the report ends below.
  const QJsonArray messages = batch ? document.array() : QJsonArray{document.object()};
  const QList<LiveRoomMessage> read = yub_chatroom_json::ReadMessages(messages, me_.account);
  if (read.isEmpty()) return;
  for (const LiveRoomMessage& message : read) {
    // A message without a sender counts as listed, because no member list could ever contain it.
    bool listed = message.from.isEmpty();
    for (const LiveRoomMember& member : members_) listed = listed || member.account == message.from;
    // An unknown sender means the list is out of date. Three of them in one batch cost at most two
    // requests: one now, and one after its answer.
    if (!listed) QueryMembers();
  }
  emit MessagesSignal(read);
}

void YubChatroomRoom::OnNotification() {
  if (state_ == State::kEntered) QueryMembers();
}

void YubChatroomRoom::QueryHistory() {
  const QJsonObject query{{"start", 0}, {"limit", kHistoryLimit}, {"reverse", false}};
  yub_chatroom_get_msg_history_online_async(room_id_, Compact(query).constData(), "", &OnHistory, nullptr);
}

void YubChatroomRoom::OnHistoryReport(int code, const QByteArray& json) {
  // The answer may come after the room has begun to leave; its messages are not shown then.
  if (state_ != State::kEntered) return;
  if (code != kResultOk) {
    create_log(QString("room: no history of chatroom %1 (%2)").arg(room_id_).arg(code));
    return;
  }
  // The history comes newest first.
  QList<LiveRoomMessage> read = yub_chatroom_json::ReadMessages(QJsonDocument::fromJson(json).array(), me_.account);
  std::reverse(read.begin(), read.end());
  if (!read.isEmpty()) emit MessagesSignal(read);
}

// Keeps one member request running at a time. Calls made meanwhile only mark the list stale, and
// OnMembersReport asks once more for all of them together.
void YubChatroomRoom::QueryMembers() {
  if (members_asking_) {
    members_stale_ = true;
    return;
  }
  members_asking_ = true;
  // Cleared as the request goes out: only changes noted after this point call for another one.
  members_stale_ = false;
  const QJsonObject query{{"type", kMembersOnline}, {"offset", 0}, {"limit", kMemberLimit}};
  yub_chatroom_get_members_online_async(room_id_, Compact(query).constData(), "", &OnMembers, nullptr);
}

void YubChatroomRoom::OnMembersReport(int code, const QByteArray& json) {
  // Cleared on failure as well, or no later query would ever be sent.
  members_asking_ = false;
  if (state_ != State::kEntered) return;
  if (code == kResultOk) {
    // Replaces the whole list, one's own first entry included; a failed request keeps the previous
    // list.
    members_ = yub_chatroom_json::ReadMembers(QJsonDocument::fromJson(json).array());
    emit MembersSignal(members_);
  } else {
    create_log(QString("room: no members of chatroom %1 (%2)").arg(room_id_).arg(code));
  }
  // A change noted while the request was running may be absent from its answer, so the list is
  // asked for again.
  if (members_stale_) QueryMembers();
}

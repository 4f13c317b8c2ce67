#include "quarn/yub_chatroom_library.h"

#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>

#include "quarn/log_handler.h"
#include "quarn/yub_chatroom_room.h"
#include "yub_chatroom_sdk/yub_chatroom.h"
#include "yub_chatroom_sdk/yub_chatroom_msg.h"

namespace {

// The routes are read on the library's threads and written on the GUI
// thread; a report is posted while the lock is held, so a room that is
// forgotten afterwards has its pending reports dropped with it.
QMutex g_routes_lock;
QHash<qint64, YubChatroomRoom*> g_routes;
int g_holds = 0;  // GUI thread only

QByteArray Copy(const char* text) { return text ? QByteArray(text) : QByteArray(); }

void OnEnter(int64_t room_id, int step, int code, const char* result, const char*, const void*) {
  const QByteArray json = Copy(result);
  YubChatroomLibrary::Deliver(room_id, [step, code, json](YubChatroomRoom* room) { room->OnEnterReport(step, code, json); });
}

void OnExit(int64_t room_id, int code, int reason, const char*, const void*) {
  YubChatroomLibrary::Deliver(room_id, [code, reason](YubChatroomRoom* room) { room->OnExitReport(code, reason); });
}

void OnLinkCondition(int64_t room_id, int condition, const char*, const void*) {
  YubChatroomLibrary::Deliver(room_id, [condition](YubChatroomRoom* room) { room->OnLinkReport(condition); });
}

void OnSendAck(int64_t room_id, int code, const char* msg_json, const char*, const void*) {
  const QByteArray json = Copy(msg_json);
  YubChatroomLibrary::Deliver(room_id, [code, json](YubChatroomRoom* room) { room->OnSendAck(code, json); });
}

void OnReceive(int64_t room_id, const char* msg_json, const char*, const void*) {
  const QByteArray json = Copy(msg_json);
  YubChatroomLibrary::Deliver(room_id, [json](YubChatroomRoom* room) { room->OnMessagesReport(json, false); });
}

void OnReceiveBatch(int64_t room_id, const char* msgs_json, const char*, const void*) {
  const QByteArray json = Copy(msgs_json);
  YubChatroomLibrary::Deliver(room_id, [json](YubChatroomRoom* room) { room->OnMessagesReport(json, true); });
}

// What changed comes again with the members' list; the notice itself is not read.
void OnNotification(int64_t room_id, const char*, const char*, const void*) {
  YubChatroomLibrary::Deliver(room_id, [](YubChatroomRoom* room) { room->OnNotification(); });
}

}  // namespace

void YubChatroomLibrary::Hold() {
  if (g_holds++ > 0) return;
  yub_chatroom_init(nullptr);
  yub_chatroom_reg_enter_cb(nullptr, &OnEnter, nullptr);
  yub_chatroom_reg_exit_cb(nullptr, &OnExit, nullptr);
  yub_chatroom_reg_link_condition_cb(nullptr, &OnLinkCondition, nullptr);
  yub_chatroom_reg_send_msg_ack_cb(nullptr, &OnSendAck, nullptr);
  yub_chatroom_reg_receive_msg_cb(nullptr, &OnReceive, nullptr);
  yub_chatroom_reg_receive_msgs_cb(nullptr, &OnReceiveBatch, nullptr);
  yub_chatroom_reg_receive_notification_cb(nullptr, &OnNotification, nullptr);
  create_log("room: chatroom library started");
}

void YubChatroomLibrary::Drop() {
  if (g_holds == 0 || --g_holds > 0) return;
  // Returns once the library's threads, the only callers of the callbacks
  // above, have stopped.
  yub_chatroom_cleanup();
  create_log("room: chatroom library stopped");
}

void YubChatroomLibrary::Route(qint64 room_id, YubChatroomRoom* room) {
  QMutexLocker hold(&g_routes_lock);
  g_routes.insert(room_id, room);
}

void YubChatroomLibrary::Forget(qint64 room_id, YubChatroomRoom* room) {
  QMutexLocker hold(&g_routes_lock);
  if (g_routes.value(room_id) == room) g_routes.remove(room_id);
}

void YubChatroomLibrary::Deliver(qint64 room_id, std::function<void(YubChatroomRoom*)> report) {
  QMutexLocker hold(&g_routes_lock);
  YubChatroomRoom* room = g_routes.value(room_id);
  if (!room) return;
  QMetaObject::invokeMethod(
      room, [room, report = std::move(report)] { report(room); }, Qt::QueuedConnection);
}

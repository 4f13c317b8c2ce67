/*
 * Carries room messages between the host's JSON and the chatroom service's properties. A send or a
 * history query is checked on the caller's thread and then handed to the room through RunOnRoom.
 * The service's report comes back to one of the callback methods here, is turned into JSON and
 * goes on to the host. The four registered callbacks serve all rooms and are guarded by
 * callbacks_lock_, while a history query brings its own callback along.
 */
#include "yub_chatroom_lib/chatroom/room_message_manager.h"

#include <json/value.h>

#include <utility>
#include <vector>

#include "core/core/json_config_field.h"
#include "core/core/property.h"
#include "core/core/result_code.h"
#include "extension/json/json_reader.h"
#include "extension/json/json_writer.h"
#include "extension/thread/thread_checker.h"
#include "yub_chatroom_lib/chatroom/chatroom_helper.h"
#include "yub_chatroom_lib/chatroom/chatroom_manager.h"
#include "yub_chatroom_service/service/chatroom/answered_once.h"
#include "yub_chatroom_service/service/chatroom/chatroom_service.h"
#include "yub_chatroom_service/service/chatroom/room_history.h"
#include "yub_chatroom_service/service/chatroom/room_messages.h"

namespace yub_chatroom {

namespace {

constexpr int kMsgTypeNotification = 5;

std::string MsgJsonText(const base::core::Property& msg) {
  Json::Value json;
  ChatRoomMsgPropertyToJsonValue(msg, json);
  return base::extension::WriteStyledJson(json);
}

// A notification's attachment, when the message is one.
bool NotificationOf(const base::core::Property& msg, std::string* attachment) {
  // Tag 2 holds the message type and tag 3 the attachment; for another type the output is left
  // untouched.
  if (msg.get_int32(2) != kMsgTypeNotification)
    return false;
  *attachment = msg.get_string(3);
  return true;
}

// A history query as read from the host's JSON. An empty types list means that the host named no
// types.
struct HistoryQuery {
  uint64_t start = 0;
  int32_t limit = 0;
  bool reverse = false;
  std::vector<int> types;
};

// False when the text is no object, lacks "start" or "limit" of their kinds
// or lists a message type that is no integer.
bool ReadHistoryQuery(const std::string& text, HistoryQuery* query) {
  Json::Value json;
  // The object test has to come before the lookups below, because jsoncpp's access by name expects
  // an object or null.
  if (!base::extension::ParseJson(text, json) || !json.isObject())
    return false;
  if (!base::core::ReadJsonInteger(json["start"], query->start) ||
      !base::core::ReadJsonInteger(json["limit"], query->limit))
    return false;
  // Optional: a missing value, or one that is no boolean, reads as false.
  query->reverse = json["reverse"].isBool() && json["reverse"].asBool();
  const Json::Value& types = json["msgtypes"];
  // A missing list, or one that is no array, is passed over and leaves types empty, but one wrong
  // entry fails the whole query: [0, 5] gives two types, [0, "a"] is refused.
  if (types.isArray()) {
    for (const Json::Value& type : types) {
      int32_t value = 0;
      if (!base::core::ReadJsonInteger(type, value))
        return false;
      query->types.push_back(value);
    }
  }
  return true;
}

}  // namespace

// Takes effect for later reports; a report that copied the old callback just before may still call
// it.
void ChatRoomMsgManager::RegSendMsgAckCallback(SendAckCallback callback) {
  std::lock_guard<std::mutex> hold(callbacks_lock_);
  send_ack_callback_ = std::move(callback);
}

void ChatRoomMsgManager::RegReceiveMsgCallback(RoomTextCallback callback) {
  std::lock_guard<std::mutex> hold(callbacks_lock_);
  receive_msg_callback_ = std::move(callback);
}

void ChatRoomMsgManager::RegReceiveMsgsCallback(RoomTextCallback callback) {
  std::lock_guard<std::mutex> hold(callbacks_lock_);
  receive_msgs_callback_ = std::move(callback);
}

void ChatRoomMsgManager::RegNotificationCallback(RoomTextCallback callback) {
  std::lock_guard<std::mutex> hold(callbacks_lock_);
  notification_callback_ = std::move(callback);
}

// Copies the callback under the lock and calls the copy outside it, so the host may register
// callbacks or send again from inside its callback without a deadlock on this non-recursive mutex.
// With nothing registered the acknowledgement is dropped.
void ChatRoomMsgManager::CallSendAck(int64_t room_id, int code, const std::string& msg_json) {
  SendAckCallback callback;
  {
    std::lock_guard<std::mutex> hold(callbacks_lock_);
    callback = send_ack_callback_;
  }
  if (callback)
    callback(room_id, code, msg_json);
}

// Takes a pointer to the member instead of the callback itself, so that the member is read only
// under the lock; passing its value would make the caller read it unguarded.
void ChatRoomMsgManager::CallRoomText(const RoomTextCallback ChatRoomMsgManager::*which, int64_t room_id,
                                      const std::string& text) {
  RoomTextCallback callback;
  {
    std::lock_guard<std::mutex> hold(callbacks_lock_);
    callback = this->*which;
  }
  if (callback)
    callback(room_id, text);
}

// ---------------------------------------------------------------------------
// Sending

void ChatRoomMsgManager::InvokeSendMsg(int64_t room_id, const std::string& msg_json) {
  std::shared_ptr<base::core::IYubCore> core;
  // The room is checked before the text is parsed, so a room that may not send is refused with the
  // room's code even when the text is broken as well.
  const int code = ChatRoomManager::GetInstance()->CheckChatRoom(room_id, &core, ChatRoomManager::kCheckOperation);
  if (code != base::core::ResultOk) {
    CallSendAck(room_id, code, msg_json);
    return;
  }
  base::core::Property msg;
  // The host gets its text back exactly as it came, since there is no property to build a message
  // from.
  if (!ChatRoomMsgJsonStrToProperty(msg_json, msg)) {
    CallSendAck(room_id, base::core::kResMsgNotConvertible, msg_json);
    return;
  }
  // The send is under way until it is answered: its place among the room's
  // requests goes with its acknowledgement, after the host's callback.
  std::shared_ptr<void> place = ChatRoomManager::HoldRoomPlace(core);
  // A send the room does not answer any more (left or cleaned up meanwhile)
  // is answered as one to a room not entered, with its client id.
  service::ChatRoomCallback ack = service::AnsweredOnce<service::ChatRoomCallback>(
      [place](base::core::IAsynCallbackParam* param) { GetInstance()->InvokeSendMsgAckCallback(param); },
      [room_id, client_id = msg.get_string(service::kMsgTagClientId)](const service::ChatRoomCallback&) {
        // Only the client id is left to report, because the message itself was moved into the
        // room's task.
        base::core::Property unanswered;
        unanswered.put_string(service::kMsgTagClientId, client_id);
        GetInstance()->CallSendAck(room_id, base::core::kResSDKNotReady, MsgJsonText(unanswered));
      });
  // The client id was copied into the fallback before msg is moved here; in the other order it
  // would be read from a moved-from message. The place is held by the acknowledgement and by the
  // request alike.
  ChatRoomManager::RunOnRoom(
      FROM_HERE, core,
      [msg = std::move(msg), ack = std::move(ack)](service::ChatRoomService& chatroom) {
        chatroom.SendChatRoomMsg(msg, ack);
      },
      std::move(place));
}

void ChatRoomMsgManager::InvokeSendMsgAckCallback(base::core::IAsynCallbackParam* param) {
  // The cast is not checked at run time, so the service has to report sends with exactly this
  // class.
  auto* ack = static_cast<service::SendChatRoomMsgAckParam*>(param);
  DCHECK_ON_THREAD(ChatRoomManager::RoomCoreThread(ack->room_id_));
  CallSendAck(ack->room_id_, ack->error_code_, MsgJsonText(ack->msg_));
}

// ---------------------------------------------------------------------------
// Receiving

void ChatRoomMsgManager::InvokeReceiveMsgCallback(base::core::IAsynCallbackParam* param) {
  auto* received = static_cast<service::ReceiveChatRoomMsgParam*>(param);
  DCHECK_ON_THREAD(ChatRoomManager::RoomCoreThread(received->room_id_));
  DeliverOne(received->room_id_, received->msg_);
}

// For type 5 the host gets two calls, the bare attachment and then the whole message as JSON; for
// another type only the second.
void ChatRoomMsgManager::DeliverOne(int64_t room_id, const base::core::Property& msg) {
  std::string attachment;
  if (NotificationOf(msg, &attachment))
    CallRoomText(&ChatRoomMsgManager::notification_callback_, room_id, attachment);
  CallRoomText(&ChatRoomMsgManager::receive_msg_callback_, room_id, MsgJsonText(msg));
}

void ChatRoomMsgManager::InvokeReceiveMsgsCallback(base::core::IAsynCallbackParam* param) {
  auto* received = static_cast<service::ReceiveChatRoomMsgsParam*>(param);
  DCHECK_ON_THREAD(ChatRoomManager::RoomCoreThread(received->room_id_));
  bool batch_registered = false;
  {
    std::lock_guard<std::mutex> hold(callbacks_lock_);
    // Only the presence is read here. CallRoomText makes its own copy later, so the lock is not
    // held through the conversion or the host's calls.
    batch_registered = static_cast<bool>(receive_msgs_callback_);
  }
  // A host that turned batches on but takes messages one by one still gets
  // each of them.
  if (!batch_registered) {
    for (const base::core::Property& msg : received->msgs_)
      DeliverOne(received->room_id_, msg);
    return;
  }
  Json::Value array;
  // Notifications go out one by one during the loop, so the host hears them before the batch that
  // contains them. Two messages, one of them type 5, give one notification call and then one array
  // of two.
  for (const base::core::Property& msg : received->msgs_) {
    Json::Value json;
    ChatRoomMsgPropertyToJsonValue(msg, json);
    array.append(std::move(json));
    std::string attachment;
    if (NotificationOf(msg, &attachment))
      CallRoomText(&ChatRoomMsgManager::notification_callback_, received->room_id_, attachment);
  }
  CallRoomText(&ChatRoomMsgManager::receive_msgs_callback_, received->room_id_,
               base::extension::WriteStyledJson(array));
}

// ---------------------------------------------------------------------------
// History

void ChatRoomMsgManager::InvokeGetMsg(int64_t room_id, const std::string& query_json, const ResultCallback& result) {
  std::shared_ptr<base::core::IYubCore> core;
  const int code = ChatRoomManager::GetInstance()->CheckChatRoom(room_id, &core, ChatRoomManager::kCheckOperation);
  HistoryQuery query;
  // The room's refusal comes first: a bad query for a room that is not logged in gets the room's
  // code, not kResParameterError. The result is tested because calling an empty std::function
  // throws.
  if (code == base::core::ResultOk && !ReadHistoryQuery(query_json, &query)) {
    if (result)
      result(room_id, base::core::kResParameterError, std::string(), std::string());
    return;
  }
  if (code != base::core::ResultOk) {
    if (result)
      result(room_id, code, std::string(), std::string());
    return;
  }
  // The host's callback travels with the request as its completion and is read from the answer
  // again, so several queries under way keep their answers apart.
  ChatRoomManager::RunOnRoom(FROM_HERE, core, [this, query = std::move(query), completion = service::CompletionOnce(room_id, result, base::core::kResSDKNotReady)](
                                       service::ChatRoomService& chatroom) {
    chatroom.GetMsgHistory(query.start, query.limit, query.reverse, query.types,
                           ToWeakCallback([this](base::core::IAsynCallbackParam* param) { CallbackGetMsg(param); }),
                           completion);
  });
}

void ChatRoomMsgManager::CallbackGetMsg(base::core::IAsynCallbackParam* param) {
  auto* history = static_cast<service::GetMsgHistoryParam*>(param);
  DCHECK_ON_THREAD(ChatRoomManager::RoomCoreThread(history->room_id_));
  // Without a completion there is nobody to tell, so the conversion is skipped.
  if (!history->completion_)
    return;
  // The value starts as null and becomes an array at the first append, so an answer without
  // messages is written as null.
  Json::Value array;
  for (const base::core::Property& msg : history->msgs_) {
    Json::Value json;
    ChatRoomMsgPropertyToJsonValue(msg, json);
    array.append(std::move(json));
  }
  history->completion_(history->room_id_, history->error_code_, base::extension::WriteStyledJson(array),
                       std::string());
}

}  // namespace yub_chatroom

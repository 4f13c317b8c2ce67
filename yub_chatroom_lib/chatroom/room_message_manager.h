#ifndef YUB_CHATROOM_LIB_CHATROOM_ROOM_MESSAGE_MANAGER_H_
#define YUB_CHATROOM_LIB_CHATROOM_ROOM_MESSAGE_MANAGER_H_

// The message half of the chatroom manager: the host's four message
// callbacks (send acknowledgement, received message, received batch,
// notification; one each for every room), sending room messages, the room's
// message history, and the chatroom service's message reports turned into
// JSON for the host. Sends and queries run on the host's thread (a refusal is
// answered there); acknowledgements, received messages and query results on
// the room's core thread. Host callbacks run with no lock held.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "core/core/core_callback_param.h"
#include "core/core/property.h"
#include "extension/callback/weak_callback.h"
#include "extension/memory/singleton.h"

namespace yub_chatroom {

class ChatRoomMsgManager : public nbase::Singleton<ChatRoomMsgManager, true>, public nbase::SupportWeakCallback {
 public:
  // room id, result code, message JSON.
  using SendAckCallback = std::function<void(int64_t, int, const std::string&)>;
  // room id, a JSON text (a message, an array of messages, a notification).
  using RoomTextCallback = std::function<void(int64_t, const std::string&)>;
  // room id, result code, result JSON, extension text.
  using ResultCallback = std::function<void(int64_t, int, const std::string&, const std::string&)>;

  void RegSendMsgAckCallback(SendAckCallback callback);
  void RegReceiveMsgCallback(RoomTextCallback callback);
  void RegReceiveMsgsCallback(RoomTextCallback callback);
  void RegNotificationCallback(RoomTextCallback callback);

  // The room must be logged in (else the acknowledgement says 20000 or 20001
  // at once) and the text a JSON object (else 10414); the message's outcome
  // comes through the send-acknowledgement callback.
  void InvokeSendMsg(int64_t room_id, const std::string& msg_json);
  // {"start": uint64, "limit": int, "reverse": bool, "msgtypes": [int]}:
  // the room's history as a JSON array of messages; 414 for a query without
  // "start" or "limit".
  void InvokeGetMsg(int64_t room_id, const std::string& query_json, const ResultCallback& result);

  // The chatroom service's reports; the room's core thread.
  void InvokeSendMsgAckCallback(base::core::IAsynCallbackParam* param);
  void InvokeReceiveMsgCallback(base::core::IAsynCallbackParam* param);
  void InvokeReceiveMsgsCallback(base::core::IAsynCallbackParam* param);

 private:
  friend class nbase::Singleton<ChatRoomMsgManager, true>;
  ChatRoomMsgManager() = default;

  void CallSendAck(int64_t room_id, int code, const std::string& msg_json);
  void CallRoomText(const RoomTextCallback ChatRoomMsgManager::*which, int64_t room_id, const std::string& text);
  void CallbackGetMsg(base::core::IAsynCallbackParam* param);
  // One received message: its notification first, then the message.
  void DeliverOne(int64_t room_id, const base::core::Property& msg);

  std::mutex callbacks_lock_;
  SendAckCallback send_ack_callback_;
  RoomTextCallback receive_msg_callback_;
  RoomTextCallback receive_msgs_callback_;
  RoomTextCallback notification_callback_;
};

}  // namespace yub_chatroom

#endif  // YUB_CHATROOM_LIB_CHATROOM_ROOM_MESSAGE_MANAGER_H_

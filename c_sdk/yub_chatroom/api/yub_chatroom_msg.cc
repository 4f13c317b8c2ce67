// The chatroom library's message functions, rows of the C adaptor.
#include "yub_chatroom_sdk/yub_chatroom_msg.h"

#include <string>

#include "c_sdk/common/yub_api_adaptor.h"
#include "yub_chatroom_lib/chatroom/room_message_manager.h"

using yub::capi::Str;

namespace {

yub_chatroom::ChatRoomMsgManager* Manager() { return yub_chatroom::ChatRoomMsgManager::GetInstance(); }

// The host's ack pair as registered, kept by the C layer as well: a send
// refused while the library is being cleaned up is answered through it, the
// message manager that holds the registration being torn down meanwhile.
yub::capi::KeptPair<yub_chatroom_send_msg_ack_cb_func>& KeptAck() {
  static auto* const kept = new yub::capi::KeptPair<yub_chatroom_send_msg_ack_cb_func>;
  return *kept;
}

// Answered as a send to a room not entered: the host's message as it gave it.
std::function<void()> RefusedSend(int64_t room_id, const char *msg_json) {
  return KeptAck().RefusalOf(room_id, yub::capi::kRefusedCode, Str(msg_json), nullptr);
}

}  // namespace

extern "C" {

void yub_chatroom_reg_send_msg_ack_cb(const char *json_extension, yub_chatroom_send_msg_ack_cb_func cb,
                                      const void *user_data) {
  YUB_API_DOOR_REG();
  (void)json_extension;
  KeptAck().Set(cb, user_data);
  Manager()->RegSendMsgAckCallback(
      yub::capi::BindNotice<int64_t, int, std::string>(nullptr, cb, user_data, yub::capi::kNullText));
}

void yub_chatroom_reg_receive_msg_cb(const char *json_extension, yub_chatroom_receive_msg_cb_func cb,
                                     const void *user_data) {
  YUB_API_DOOR_REG();
  (void)json_extension;
  Manager()->RegReceiveMsgCallback(
      yub::capi::BindNotice<int64_t, std::string>(nullptr, cb, user_data, yub::capi::kNullText));
}

void yub_chatroom_reg_receive_msgs_cb(const char *json_extension, yub_chatroom_receive_msgs_cb_func cb,
                                      const void *user_data) {
  YUB_API_DOOR_REG();
  (void)json_extension;
  Manager()->RegReceiveMsgsCallback(
      yub::capi::BindNotice<int64_t, std::string>(nullptr, cb, user_data, yub::capi::kNullText));
}

void yub_chatroom_reg_receive_notification_cb(const char *json_extension,
                                              yub_chatroom_receive_notification_cb_func cb, const void *user_data) {
  YUB_API_DOOR_REG();
  (void)json_extension;
  Manager()->RegNotificationCallback(
      yub::capi::BindNotice<int64_t, std::string>(nullptr, cb, user_data, yub::capi::kNullText));
}

void yub_chatroom_send_msg(int64_t room_id, const char *msg_json) {
  YUB_API_DOOR_WITH(RefusedSend(room_id, msg_json));
  Manager()->InvokeSendMsg(room_id, Str(msg_json));
}

void yub_chatroom_get_msg_history_online_async(int64_t room_id, const char *query_json, const char *json_extension,
                                               yub_chatroom_result_cb_func cb, const void *user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data, room_id);
  (void)json_extension;
  YUB_API_LOG("[api]chatroom.call get msglog online, room:{0}", room_id);
  Manager()->InvokeGetMsg(room_id, Str(query_json),
                          yub::capi::BindResult<int64_t, int, std::string, std::string>(
                              "[api]chatroom.invoke get msg cb({1}), room:{0}", cb, user_data));
}

}  // extern "C"

// The talk family: each function is one row of the C adaptor around one
// TalkManager operation or host slot.
#include "yub_sdk/yub_talk.h"

#include <json/value.h>

#include "c_sdk/common/yub_api_adaptor.h"
#include "c_sdk/yub/api/yub_refused_ack.h"
#include "yub_lib/helper/attachment_path.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/helper/json_member.h"
#include "yub_lib/talk/talk_manager.h"

namespace {

using yub::TalkManager;
using yub::capi::Str;

TalkManager* Manager() { return TalkManager::GetInstance(); }

// The host's ack pair as registered, kept by the C layer as well: a send
// refused while the library is being cleaned up is answered through it, the
// talk manager that holds the registration being torn down meanwhile.
yub::capi::KeptPair<yub_text_cb_func>& KeptAck() {
  // The pair is allocated on first use and nothing here deletes it, so it stays usable while the
  // process runs its static destructors, and a late refused send still finds an object to answer
  // through.
  static auto* const kept = new yub::capi::KeptPair<yub_text_cb_func>;
  return *kept;
}

// A host filter's extension is empty.
yub::FilterSlot::Function BindFilter(yub_talk_filter_cb_func cb, const void* user_data) {
  // The nullptr stands where other rows pass a log format, so running a filter writes no delivery
  // line. Both filter rows bind through this helper, which keeps their treatment of the extension
  // the same.
  return yub::capi::BindNotice<std::string>(nullptr, cb, user_data, yub::capi::kEmptyText);
}

}  // namespace

extern "C" {

// Here cb hears only progress, as two int64 numbers. The outcome of the send goes to the callback
// registered through yub_talk_reg_ack_cb, so a host that wants outcomes has to register that one
// before it sends.
void yub_talk_send_msg(const char* json_msg, const char* json_ext, yub_progress_cb_func cb, const void* user_data) {
  // A refusal cannot go through cb, which carries progress and no result code. It is answered as
  // an ack made for json_msg instead, which is why this row hands the door an expression and not
  // cb with its user data.
  YUB_API_DOOR_WITH(yub::capi::RefusedSendAck(KeptAck(), yub::capi::kRefusedTextAck, json_msg));
  (void)json_ext;
  YUB_API_LOG("[api]talk.call send msg");
  Manager()->InvokeSendMsg(Str(json_msg),
                           yub::capi::BindNotice<int64_t, int64_t>(nullptr, cb, user_data, yub::capi::kNullText));
}

void yub_talk_stop_send_msg(const char* json_msg, const char* json_ext) {
  // This row has no callback, so the door is the plain form: there is nothing through which a
  // refused stop could be answered.
  YUB_API_DOOR();
  (void)json_ext;
  YUB_API_LOG("[api]talk.call stop send msg");
  Manager()->InvokeStopSendMsg(Str(json_msg));
}

void yub_talk_reg_ack_cb(const char* json_extension, yub_text_cb_func cb, const void* user_data) {
  YUB_API_DOOR_REG();
  (void)json_extension;
  YUB_API_LOG("[api]talk.reg send msg ack cb");
  // The same cb and user_data go into the kept pair and into the manager's slot, and the two must
  // change together. If only the slot were set, a refused send would still be answered through the
  // earlier registration while ordinary acks reached the new one.
  KeptAck().Set(cb, user_data);
  Manager()->send_msg_ack_cb.Set(yub::capi::BindNotice<std::string>(nullptr, cb, user_data));
}

void yub_talk_reg_receive_cb(const char* json_extension, yub_json_ext_cb_func cb, const void* user_data) {
  YUB_API_DOOR_REG();
  (void)json_extension;
  YUB_API_LOG("[api]talk.reg receive msg cb");
  Manager()->receive_msg_cb.Set(yub::capi::BindNotice<std::string>(nullptr, cb, user_data, yub::capi::kNullText));
}

void yub_talk_reg_receive_msgs_cb(const char* json_extension, yub_json_ext_cb_func cb, const void* user_data) {
  YUB_API_DOOR_REG();
  (void)json_extension;
  YUB_API_LOG("[api]talk.reg receive msgs cb");
  Manager()->receive_msgs_cb.Set(yub::capi::BindNotice<std::string>(nullptr, cb, user_data, yub::capi::kNullText));
}

void yub_talk_reg_notification_filter_cb(const char* json_extension, yub_talk_filter_cb_func cb,
                                         const void* user_data) {
  YUB_API_DOOR_REG();
  (void)json_extension;
  YUB_API_LOG("[api]talk.reg notification filter cb");
  Manager()->team_notification_filter_cb.Set(BindFilter(cb, user_data));
}

void yub_talk_reg_message_filter_cb(const char* json_extension, yub_talk_filter_cb_func cb, const void* user_data) {
  YUB_API_DOOR_REG();
  (void)json_extension;
  YUB_API_LOG("[api]talk.reg message filter cb");
  Manager()->message_filter_cb.Set(BindFilter(cb, user_data));
}

char* yub_talk_create_retweet_msg(const char* src_msg_json, const char* client_msg_id, int retweet_to_session_type,
                                  const char* retweet_to_session_id, const char* msg_setting, int64_t timetag) {
  YUB_API_DOOR_OR(yub::capi::ReturnText(std::string()));
  YUB_API_LOG("[api]talk.call create retweet msg");
  const std::string source = Str(src_msg_json);
  Json::Value probe;
  // The parse is only a gate: probe is dropped and the source text itself goes on to
  // CreateRetweetMessage. A text that fails the gate gives the host an empty text, the same answer
  // as a refused call.
  if (!yub::JsonParseObject(source, probe))
    return yub::capi::ReturnText(std::string());
  return yub::capi::ReturnText(TalkManager::CreateRetweetMessage(source, Str(client_msg_id), retweet_to_session_type,
                                                                 Str(retweet_to_session_id), Str(msg_setting),
                                                                 timetag));
}

char* yub_talk_get_attachment_path_from_msg(const char* json_msg) {
  YUB_API_DOOR_OR(yub::capi::ReturnText(std::string()));
  const std::string text = Str(json_msg);
  std::string attach;
  uint32_t type = 0;
  (void)yub::JsonAsString(yub::FetchValueFromJsonString(text, "msg_attach"), attach);
  // A type of 1.5 or "1" names no kind of attachment.
  const bool typed = yub::JsonAsUInt(yub::FetchValueFromJsonString(text, "msg_type"), type);
  std::string path;
  // The path is looked up for these four types only; for the rest it stays empty. With "msg_type"
  // 2 the helper is asked for a path, while 0, 5 or the text "2" returns an empty text. The typed
  // flag matters because type alone cannot tell a failed read from a number that was really there.
  if (typed && (type == 1 || type == 2 || type == 3 || type == 6))
    (void)yub::GetAttachmentFilePath(attach, static_cast<int32_t>(type), path);
  return yub::capi::ReturnText(path);
}

void yub_talk_reg_receive_broadcast_cb(const char* json_extension, yub_json_ext_cb_func cb, const void* user_data) {
  YUB_API_DOOR_REG();
  (void)json_extension;
  YUB_API_LOG("[api]talk.reg receive broadcast msg cb");
  Manager()->receive_broadcast_cb.Set(yub::capi::BindNotice<std::string>(nullptr, cb, user_data, yub::capi::kNullText));
}

void yub_talk_reg_receive_broadcast_msgs_cb(const char* json_extension, yub_json_ext_cb_func cb,
                                            const void* user_data) {
  YUB_API_DOOR_REG();
  (void)json_extension;
  YUB_API_LOG("[api]talk.reg receive broadcast msgs cb");
  Manager()->receive_broadcast_msgs_cb.Set(
      yub::capi::BindNotice<std::string>(nullptr, cb, user_data, yub::capi::kNullText));
}

}  // extern "C"

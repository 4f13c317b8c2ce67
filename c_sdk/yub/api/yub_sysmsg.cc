// The system-message family: the sending side (custom notifications and the
// two TalkManager slots of the family) and the stored system messages, each
// one row of the C adaptor around one SysMsgManager operation.
#include "yub_sdk/yub_sysmsg.h"

#include <string>

#include "c_sdk/common/yub_api_adaptor.h"
#include "c_sdk/yub/api/yub_refused_ack.h"
#include "yub_lib/sysmsg/sysmsg_manager.h"
#include "yub_lib/talk/talk_manager.h"

namespace {

using yub::SysMsgManager;

// Serves the stored messages. Sending and the two registrations of this family go to TalkManager
// instead.
SysMsgManager* Manager() { return SysMsgManager::GetInstance(); }

// The host's custom-notification ack pair, kept for the acks of notifications
// refused while the library is being cleaned up (yub_refused_ack.h).
yub::capi::KeptPair<yub_text_cb_func>& KeptAck() {
  // Created on first use, which C++ guarantees to happen once even with several threads, and not
  // deleted. It therefore outlives the destruction of static objects at exit, and a late refused
  // send can still read the pair.
  static auto* const kept = new yub::capi::KeptPair<yub_text_cb_func>;
  return *kept;
}

// For the operations that concern many messages or a total: a code, an unsigned count and a text.
SysMsgManager::CountCallback OptCallback(yub_sysmsg_res_cb_func cb, const void* user_data) {
  return yub::capi::BindResult<int32_t, uint32_t, std::string>("[api]sysmsg.invoke opt msg({0})", cb, user_data);
}

// For the two functions that take a message id. Its answer has a 64-bit value between the code and
// the count, so the two helpers are not interchangeable.
SysMsgManager::StatusCallback OptExCallback(yub_sysmsg_res_ex_cb_func cb, const void* user_data) {
  return yub::capi::BindResult<int32_t, int64_t, uint32_t, std::string>("[api]sysmsg.invoke opt ex msg({0})", cb,
                                                                        user_data);
}

}  // namespace

extern "C" {

void yub_sysmsg_send_custom_notification(const char* json_msg, const char* json_extension) {
  // This function has no callback parameter, so a refusal is reported through the kept ack pair.
  // The message text goes along so that the ack can be made from it.
  YUB_API_DOOR_WITH(yub::capi::RefusedSendAck(KeptAck(), yub::capi::kRefusedNotificationAck, json_msg));
  (void)json_extension;
  // This function writes no entry line: notifications may be frequent.
  yub::TalkManager::GetInstance()->InvokeSendCustomSysMsg(yub::capi::Str(json_msg));
}

void yub_sysmsg_reg_custom_notification_ack_cb(const char* json_extension, yub_text_cb_func cb, const void* user_data) {
  YUB_API_DOOR_REG();
  (void)json_extension;
  YUB_API_LOG("[api]sysmsg.reg send custom notification ack cb");
  // The pair is stored in two places: here for the acks of refused sends, and below in the
  // TalkManager slot for the others. Updating just one would send some acks to an old function.
  KeptAck().Set(cb, user_data);
  yub::TalkManager::GetInstance()->custom_sysmsg_ack_cb.Set(yub::capi::BindNotice<std::string>(nullptr, cb, user_data));
}

void yub_sysmsg_reg_sysmsg_cb(const char* json_extension, yub_json_ext_cb_func cb, const void* user_data) {
  YUB_API_DOOR_REG();
  (void)json_extension;
  YUB_API_LOG("[api]sysmsg.reg sysmsg cb");
  // The slot delivers one text, and kNullText fills the extension argument of the host function.
  yub::TalkManager::GetInstance()->receive_sysmsg_cb.Set(
      yub::capi::BindNotice<std::string>(nullptr, cb, user_data, yub::capi::kNullText));
}

void yub_sysmsg_query_msg_async(int limit_count, int64_t last_time, const char*, yub_sysmsg_query_cb_func cb,
                                const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data, 0);
  YUB_API_LOG("[api]sysmsg.call query msg");
  // A negative limit becomes 0. Without the test, -1 would turn into 4294967295 through the
  // unsigned conversion and ask for practically everything; 20 stays 20.
  Manager()->QueryLogsAsync(limit_count < 0 ? 0u : static_cast<uint32_t>(limit_count), 0, last_time,
                            yub::capi::BindResult<int32_t, std::string, std::string>(
                                "[api]sysmsg.invoke query msg, cnt:{0}", cb, user_data));
}

void yub_sysmsg_query_unread_count(const char*, yub_sysmsg_res_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]sysmsg.call query unread count");
  Manager()->QueryUnreadCounts(OptCallback(cb, user_data));
}

void yub_sysmsg_set_status_async(int64_t msg_id, int status, const char*, yub_sysmsg_res_ex_cb_func cb,
                                 const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]sysmsg.call set status");
  // The status number is passed on as given, without a check against the known values.
  Manager()->SetMsglogStatusAsync(msg_id, status, OptExCallback(cb, user_data));
}

void yub_sysmsg_read_all_async(const char*, yub_sysmsg_res_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]sysmsg.call read all");
  Manager()->BatchSetMsglogStatusReadAsync(OptCallback(cb, user_data));
}

void yub_sysmsg_delete_async(int64_t msg_id, const char*, yub_sysmsg_res_ex_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]sysmsg.call delete");
  // Deleting one message is a status change: the same manager operation as
  // yub_sysmsg_set_status_async, with the status fixed. A change to that operation affects both.
  Manager()->SetMsglogStatusAsync(msg_id, yub::service::kSysMsgStatusDeleted, OptExCallback(cb, user_data));
}

void yub_sysmsg_delete_all_async(const char*, yub_sysmsg_res_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]sysmsg.call delete all");
  // Deleting all messages has its own manager operation and does not go through the status change
  // used for one message.
  Manager()->BatchDeleteMsglogsAsync(OptCallback(cb, user_data));
}

void yub_sysmsg_set_logs_status_by_type_async(int type, int status, const char*, yub_sysmsg_res_cb_func cb,
                                              const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]sysmsg.call set status by type");
  // Type and status are both plain integers, so exchanging them would compile. The order has to
  // follow the manager's.
  Manager()->BatchSetMsglogsStatusByTypeAsync(type, status, OptCallback(cb, user_data));
}

void yub_sysmsg_delete_logs_by_type_async(int type, const char*, yub_sysmsg_res_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]sysmsg.call delete logs by type");
  // Takes a type and no status, and answers with a count like the other batch operations.
  Manager()->BatchDeleteMsglogsByTypeAsync(type, OptCallback(cb, user_data));
}

}  // extern "C"

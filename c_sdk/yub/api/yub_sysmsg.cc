// The system-message family's sending side: custom notifications and the two
// TalkManager slots of the family.
#include "yub_sdk/yub_sysmsg.h"

#include "c_sdk/yub/api/yub_api_adaptor.h"
#include "yub_lib/talk/talk_manager.h"

void yub_sysmsg_send_custom_notification(const char* json_msg, const char* json_extension) {
  (void)json_extension;
  // This function writes no entry line: notifications may be frequent.
  yub::TalkManager::GetInstance()->InvokeSendCustomSysMsg(yub::capi::Str(json_msg));
}

void yub_sysmsg_reg_custom_notification_ack_cb(const char* json_extension, yub_text_cb_func cb,
                                               const void* user_data) {
  (void)json_extension;
  YUB_API_LOG("[api]sysmsg.reg send custom notification ack cb");
  yub::TalkManager::GetInstance()->custom_sysmsg_ack_cb.Set(
      yub::capi::BindNotice<std::string>(nullptr, cb, user_data));
}

void yub_sysmsg_reg_sysmsg_cb(const char* json_extension, yub_json_ext_cb_func cb, const void* user_data) {
  (void)json_extension;
  YUB_API_LOG("[api]sysmsg.reg sysmsg cb");
  yub::TalkManager::GetInstance()->receive_sysmsg_cb.Set(yub::capi::BindTextNoticeNullExt(cb, user_data));
}

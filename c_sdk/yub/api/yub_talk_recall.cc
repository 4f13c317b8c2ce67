// The talk family's recall rows: each is one row of the C adaptor around a
// TalkManager operation or host slot.
#include "yub_sdk/yub_talk.h"

#include "c_sdk/common/yub_api_adaptor.h"
#include "yub_lib/talk/talk_manager.h"

extern "C" {

void yub_talk_recall_msg(const char* json_msg, const char* notify, const char* json_extension, yub_result_cb_func cb,
                         const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  (void)json_extension;
  YUB_API_LOG("[api]talk.call recall msg");
  yub::TalkManager::GetInstance()->InvokeRecallMsg(
      yub::capi::Str(json_msg), yub::capi::Str(notify),
      // A message text that is not a JSON object is answered 414 inside the call.
      yub::capi::BindResultInCall<int32_t, std::string, std::string>("[api]talk.invoke recall msg cb({0})", cb,
                                                                       user_data));
}

void yub_talk_reg_recall_msg_cb(const char* json_extension, yub_result_cb_func cb, const void* user_data) {
  YUB_API_DOOR_REG();
  (void)json_extension;
  YUB_API_LOG("[api]talk.reg recall msg cb");
  yub::TalkManager::GetInstance()->recall_msg_cb.Set(
      yub::capi::BindNotice<int32_t, std::string>(nullptr, cb, user_data, yub::capi::kNullText));
}

}  // extern "C"

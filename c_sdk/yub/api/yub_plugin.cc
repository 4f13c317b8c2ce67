// The plug-in family: one row of the C adaptor around PluginInManager.
#include "yub_sdk/yub_plugin.h"

#include "c_sdk/common/yub_api_adaptor.h"
#include "yub_lib/plugin/plugin_in_manager.h"

extern "C" {

void yub_plugin_chatroom_request_enter_async(int64_t room_id, const char*,
                                             yub_plugin_chatroom_request_enter_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]plugin.call request chatroom enter({0})", room_id);
  // Without the chatroom service (no login) the host hears 20000 or 20001
  // before the call returns, on its own thread.
  yub::PluginInManager::GetInstance()->InvokeRequestChatRoomEnter(
      static_cast<uint64_t>(room_id), yub::capi::BindResultInCall<int, std::string, std::string>(
                                          "[api]plugin.invoke request chatroom enter cb({0})", cb, user_data));
}

}  // extern "C"

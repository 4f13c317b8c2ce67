// The client family's multi-port push configuration: rows of the C adaptor
// over the user provider, which keeps the setting with the user service.
#include "yub_sdk/yub_client.h"

#include <string>

#include "c_sdk/common/yub_api_adaptor.h"
#include "yub_lib/user/yub_user_provider.h"

namespace {

yub::YubUserProvider::ResultCallback CallbackMultiportPushSwitch(yub_client_multiport_push_config_cb_func cb,
                                                                 const void* user_data) {
  return yub::capi::BindResult<int, const std::string&, const std::string&>("[api]client.invoke donnop cb({0})", cb,
                                                                            user_data);
}

}  // namespace

extern "C" {

void yub_client_reg_sync_multiport_push_config_cb(const char* /*json_extension*/,
                                                  yub_client_multiport_push_config_cb_func cb, const void* user_data) {
  YUB_API_DOOR_REG();
  YUB_API_LOG("[api]client.reg donnop cb");
  // A setting synced from another device comes with a null extension.
  yub::YubUserProvider::GetInstance()->SetDonnopChangedCB(
      yub::capi::BindNotice<int, const std::string&>(nullptr, cb, user_data, yub::capi::kNullText));
}

void yub_client_set_multiport_push_config(const char* switch_content, const char* /*json_extension*/,
                                          yub_client_multiport_push_config_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]client.call set donnop");
  yub::YubUserProvider::GetInstance()->InvokeUpdateDonnop(yub::capi::Str(switch_content),
                                                         CallbackMultiportPushSwitch(cb, user_data));
}

void yub_client_get_multiport_push_config(const char* /*json_extension*/,
                                          yub_client_multiport_push_config_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]client.call get donnop");
  yub::YubUserProvider::GetInstance()->InvokeGetDonnop(CallbackMultiportPushSwitch(cb, user_data));
}

}  // extern "C"

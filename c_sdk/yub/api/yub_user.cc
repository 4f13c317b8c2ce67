// The user family: rows of the C adaptor over the user provider.
#include "yub_sdk/yub_user.h"

#include "c_sdk/common/yub_api_adaptor.h"
#include "yub_lib/api/yub_component.h"
#include "yub_lib/user/yub_user_provider.h"

namespace {

using yub::YubUserProvider;
using yub::capi::Str;

// The name-card callbacks take no code: a refused query is an empty result.
YubUserProvider::ResultCallback CallbackGetUserInfo(yub_user_get_user_name_card_cb_func cb, const void* user_data) {
  // The code keeps the first slot in the list, so {0} in the delivery line still shows it, while
  // NotPassed leaves it out of what cb receives. A failed query with code 404, say, logs
  // "cb(404)", and the host sees just the two texts.
  return yub::capi::BindResult<yub::capi::NotPassed<int>, const std::string&, const std::string&>(
      "[api]user.invoke get user info cb({0})", cb, user_data);
}

// Shared by the black and the mute call, whose host callbacks have the same shape. The delivery
// line reads alike for both, so it takes the entry line of the call to tell which one was
// answered.
YubUserProvider::FlagCallback CallbackSetBlackMute(yub_user_opt_cb_func cb, const void* user_data) {
  return yub::capi::BindResult<int, const std::string&, bool, const std::string&>(
      "[api]user.invoke set black/mute({0})", cb, user_data);
}

}  // namespace

extern "C" {

void yub_user_reg_special_relationship_changed_cb(const char* /*json_extension*/,
                                                  yub_user_special_relationship_change_cb_func cb,
                                                  const void* user_data) {
  YUB_API_DOOR_REG();
  YUB_API_LOG("[api]user.reg special relationship changed cb");
  // A notice answers no call of the host, so it is bound with no delivery line (the nullptr) and
  // stays with the provider until the registration is replaced.
  YubUserProvider::GetInstance()->SetSpecialRelationshipChangedCB(
      yub::capi::BindNotice<int, const std::string&>(nullptr, cb, user_data, yub::capi::kEmptyText));
}

void yub_user_set_black(const char* accid, bool set_black, const char* /*json_extension*/, yub_user_opt_cb_func cb,
                        const void* user_data) {
  // The door comes before anything touches the provider. It is given cb and user_data because a
  // call turned away here still owes the host an answer.
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]user.call set black, black:{0}", set_black);
  // One function serves both directions: set_black goes through as given, true to add and false to
  // remove. The entry line above records the flag but not the account.
  YubUserProvider::GetInstance()->InvokeSetBlackUser(Str(accid), set_black, CallbackSetBlackMute(cb, user_data));
}

void yub_user_set_mute(const char* accid, bool set_mute, const char* /*json_extension*/, yub_user_opt_cb_func cb,
                       const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]user.call set mute, mute:{0}", set_mute);
  YubUserProvider::GetInstance()->InvokeSetMuteUser(Str(accid), set_mute, CallbackSetBlackMute(cb, user_data));
}

void yub_user_get_mute_blacklist(const char* /*json_extension*/, yub_user_sync_muteandblacklist_cb_func cb,
                                 const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]user.call get mute/black list");
  // There is nothing to pass but the callback. Code and text come back through one binding, and
  // {0} in its line is the code.
  YubUserProvider::GetInstance()->InvokeQueryMuteAndBlackList(
      yub::capi::BindResult<int, const std::string&, const std::string&>("[api]user.invoke sync black/mute list({0})",
                                                                         cb, user_data));
}

void yub_user_reg_user_name_card_changed_cb(const char* /*json_extension*/,
                                            yub_user_user_name_card_change_cb_func cb, const void* user_data) {
  YUB_API_DOOR_REG();
  YUB_API_LOG("[api]user.reg user name card changed cb");
  // Unlike the relationship notice, which puts an int before its text, this one hands the host a
  // single text.
  YubUserProvider::GetInstance()->SetUserNameCardChangedCB(
      yub::capi::BindNotice<const std::string&>(nullptr, cb, user_data, yub::capi::kEmptyText));
}

void yub_user_get_user_name_card(const char* accids, const char* /*json_extension*/,
                                 yub_user_get_user_name_card_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  // The accounts travel as one text that is not parsed here. No entry line is written for the
  // name-card queries, so the delivery line from CallbackGetUserInfo is their trace in this layer.
  YubUserProvider::GetInstance()->InvokeQueryUserInfo(Str(accids), CallbackGetUserInfo(cb, user_data));
}

void yub_user_get_user_name_card_online(const char* accids, const char* /*json_extension*/,
                                        yub_user_get_user_name_card_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  // Differs from the query above in the provider method alone; callback, delivery line and the
  // missing code are the same, so a host can use one callback for both.
  YubUserProvider::GetInstance()->InvokeQueryUserInfoOnline(Str(accids), CallbackGetUserInfo(cb, user_data));
}

void yub_user_update_my_user_name_card(const char* info_json, const char* /*json_extension*/,
                                       yub_user_update_my_user_name_card_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]user.call update user name card");
  YubUserProvider::GetInstance()->InvokeUpdateUInfo(
      Str(info_json),
      yub::capi::BindResult<int, const std::string&>("[api]user.invoke update user info cb({0})", cb, user_data));
}

void yub_user_query_by_keyword(const char* keyword, const char* /*json_extension*/,
                               yub_user_get_user_name_card_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YubUserProvider::GetInstance()->InvokeQueryUserInfoByKeyword(Str(keyword), CallbackGetUserInfo(cb, user_data));
}

void yub_user_update_push_token(const char* cer_name, const char* token, int type) {
  // The function has no callback, so the plain door is used: a call turned away simply returns,
  // and the host is not told.
  YUB_API_DOOR();
  YUB_API_LOG("[api]user.invoke update push token");
  // Certificate name and token are stored on the component before the provider is asked to send
  // them, so code that reads them there during the update finds the new values. The type goes to
  // the provider alone.
  yub::YubComponent::SetPushCerName(Str(cer_name));
  yub::YubComponent::SetDeviceToken(Str(token));
  YubUserProvider::GetInstance()->InvokeUpdatePushToken(Str(cer_name), Str(token), type);
}

}  // extern "C"

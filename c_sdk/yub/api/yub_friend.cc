// The friend family: each function is one row of the C adaptor around one
// FriendManager operation.
#include "yub_sdk/yub_friend.h"

#include "c_sdk/common/yub_api_adaptor.h"
#include "yub_lib/friend/friend_manager.h"

namespace {

using yub::FriendManager;
using yub::capi::Str;

FriendManager* Manager() { return FriendManager::GetInstance(); }

// Shared by the request, delete and update rows, whose answers have one shape: a result code,
// which fills {0}, and a text.
FriendManager::OperationCallback CallbackFriendOpt(yub_friend_opt_cb_func cb, const void* user_data) {
  return yub::capi::BindResult<int32_t, std::string>("[api]friend.invoke opt friend cb({0})", cb, user_data);
}

// Serves both the full list and the keyword search, so changing these argument types changes what
// both rows deliver.
FriendManager::ListCallback CallbackFriendGetList(yub_friend_get_list_cb_func cb, const void* user_data) {
  return yub::capi::BindResult<int32_t, std::string, std::string>("[api]friend.invoke get list cb({0})", cb,
                                                                  user_data);
}

// This answer is made of texts and carries no numeric result code, which is why its delivery line
// has no placeholder.
FriendManager::ProfileCallback CallbackFriendQueryProfile(yub_friend_get_profile_cb_func cb, const void* user_data) {
  return yub::capi::BindResult<std::string, std::string, std::string>("[api]friend.invoke query profile cb", cb,
                                                                      user_data);
}

}  // namespace

extern "C" {

void yub_friend_reg_changed_cb(const char*, yub_friend_change_cb_func cb, const void* user_data) {
  YUB_API_DOOR_REG();
  YUB_API_LOG("[api]friend.reg change cb");
  // The manager writes the delivery line itself; the extension is empty.
  Manager()->RegisterFriendChangeCallback(
      yub::capi::BindNotice<int32_t, std::string>(nullptr, cb, user_data, yub::capi::kEmptyText));
}

// The verify type is passed on as a plain int without a range check, so handling an unknown value
// is left to InvokeAddFriend.
void yub_friend_request(const char* accid, int verify_type, const char* msg, const char*, yub_friend_opt_cb_func cb,
                        const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]friend.call request");
  Manager()->InvokeAddFriend(Str(accid), verify_type, Str(msg), CallbackFriendOpt(cb, user_data));
}

// This row passes its extension text on to the manager; the other rows that take one leave the
// parameter unnamed and unread.
void yub_friend_delete(const char* accid, const char* json_extension, yub_friend_opt_cb_func cb,
                       const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]friend.call delete");
  Manager()->InvokeDelFriend(Str(accid), Str(json_extension), CallbackFriendOpt(cb, user_data));
}

// The whole change travels in friend_json, with no separate account parameter. The text is not
// parsed here, so judging malformed JSON is up to InvokeUpdateFriend.
void yub_friend_update(const char* friend_json, const char*, yub_friend_opt_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]friend.call update");
  Manager()->InvokeUpdateFriend(Str(friend_json), CallbackFriendOpt(cb, user_data));
}

void yub_friend_get_list(const char*, yub_friend_get_list_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]friend.call get list");
  Manager()->InvokeQueryFriendList(CallbackFriendGetList(cb, user_data));
}

void yub_friend_get_profile(const char* accid, const char*, yub_friend_get_profile_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]friend.call get profile");
  Manager()->InvokeQueryFriendInfo(Str(accid), CallbackFriendQueryProfile(cb, user_data));
}

// Answers through the return value instead of a callback, so the caller's thread waits for the
// manager's lookup.
bool yub_friend_query_friendship_block(const char* accid) {
  // A call turned away also yields false, so false alone does not tell the host that the manager
  // was asked.
  YUB_API_DOOR_OR(false);
  YUB_API_LOG("[api]friend.call query friendship block");
  return Manager()->QueryFriendshipBlock(Str(accid));
}

// An empty keyword is not caught here and reaches the manager. Results have the shape of
// yub_friend_get_list, so a host can use one callback function for both.
void yub_friend_query_by_keyword(const char* keyword, const char*, yub_friend_get_list_cb_func cb,
                                 const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]friend.call query friends by keyword");
  Manager()->InvokeQueryFriendListByKeyword(Str(keyword), CallbackFriendGetList(cb, user_data));
}

}  // extern "C"

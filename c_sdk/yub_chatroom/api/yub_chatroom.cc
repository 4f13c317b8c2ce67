// The chatroom library's life cycle and state functions, rows of the C
// adaptor shared with the IM library.
#include "yub_chatroom_sdk/yub_chatroom.h"

#include "c_sdk/common/yub_api_adaptor.h"
#include "yub_chatroom_lib/chatroom/chatroom_manager.h"
#include "yub_chatroom_lib/chatroom/login_manager.h"
#include "yub_chatroom_lib/yub_chatroom_lib.h"

using yub::capi::Str;

extern "C" {

void yub_chatroom_init(const char *json_extension) {
  (void)json_extension;
  yub_chatroom::YUBChatroomInit();
}

void yub_chatroom_cleanup(void) {
  YUB_API_LOG("[api]chatroom.call cleanup");
  yub_chatroom::ChatRoomManager::GetInstance()->InvokeCleanup();
  yub_chatroom::YUBChatroomCleanup();
}

int yub_chatroom_get_login_state(int64_t room_id) {
  YUB_API_LOG("[api]chatroom.get login status, room:{0}", room_id);
  return yub_chatroom::LoginManager::GetInstance()->GetLoginState(room_id);
}

void yub_chatroom_set_proxy(int type, const char *host, int port, const char *user, const char *password) {
  YUB_API_LOG("[api]chatroom.call set proxy, type:{0}", type);
  yub_chatroom::LoginManager::GetInstance()->SetProxy(type, Str(host), port, Str(user), Str(password));
}

void yub_chatroom_set_msgs_batch_report(bool batch) {
  YUB_API_LOG("[api]chatroom.set msgs batch report flag, {0}", batch ? 1 : 0);
  yub_chatroom::ChatRoomManager::GetInstance()->InvokeSetMsgsBatchReport(batch);
}

}  // extern "C"

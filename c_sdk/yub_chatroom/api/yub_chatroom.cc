// The chatroom library's life cycle and state functions, rows of the C
// adaptor shared with the IM library.
#include "yub_chatroom_sdk/yub_chatroom.h"

#include "c_sdk/common/yub_api_adaptor.h"
#include "yub_chatroom_lib/misc/misc_manager.h"
#include "yub_chatroom_lib/chatroom/chatroom_manager.h"
#include "yub_chatroom_lib/chatroom/login_manager.h"
#include "yub_chatroom_lib/yub_chatroom_lib.h"

using yub::capi::Str;

namespace {

yub_chatroom::ChatRoomManager* Manager() { return yub_chatroom::ChatRoomManager::GetInstance(); }

}  // namespace

extern "C" {

void yub_chatroom_reg_enter_cb(const char *json_extension, yub_chatroom_enter_cb_func cb, const void *user_data) {
  YUB_API_DOOR_REG();
  (void)json_extension;
  Manager()->RegEnterCallback(
      yub::capi::BindNotice<int64_t, int, int, const char *>(nullptr, cb, user_data, yub::capi::kNullText));
}

void yub_chatroom_reg_exit_cb(const char *json_extension, yub_chatroom_exit_cb_func cb, const void *user_data) {
  YUB_API_DOOR_REG();
  (void)json_extension;
  Manager()->RegExitCallback(yub::capi::BindNotice<int64_t, int, int, const char *>(nullptr, cb, user_data));
}

void yub_chatroom_reg_link_condition_cb(const char *json_extension, yub_chatroom_link_condition_cb_func cb,
                                        const void *user_data) {
  YUB_API_DOOR_REG();
  (void)json_extension;
  Manager()->RegLinkConditionCallback(
      yub::capi::BindNotice<int64_t, int>(nullptr, cb, user_data, yub::capi::kNullText));
}

bool yub_chatroom_enter(int64_t room_id, const char *enter_data, const char *enter_info_json) {
  YUB_API_DOOR_OR(false);
  YUB_API_LOG("[api]chatroom.call enter, room:{0}", room_id);
  return Manager()->InvokeInit(room_id, Str(enter_data), Str(enter_info_json));
}

bool yub_chatroom_enter_with_anoymity(int64_t room_id, const char *anonymity_json, const char *enter_info_json) {
  YUB_API_DOOR_OR(false);
  YUB_API_LOG("[api]chatroom.call enter with anoymity, room:{0}", room_id);
  return Manager()->InvokeInitUnderAnoymity(room_id, Str(anonymity_json), Str(enter_info_json));
}

void yub_chatroom_exit(int64_t room_id) {
  YUB_API_DOOR();
  YUB_API_LOG("[api]chatroom.call exit, room:{0}", room_id);
  Manager()->InvokeExit(room_id);
}

bool yub_sdk_docallback_async(yub_chatroom_task_func task, const void *user_data) {
  YUB_API_DOOR_OR(false);
  if (!task)
    return false;
  return Manager()->PostHostTask([task, user_data] {
    yub::capi::HostCallbackScope host_runs;
    task(user_data);
  });
}

void yub_chatroom_init(const char *json_extension) {
  YUB_API_DOOR_START_OR(static_cast<void>(0));
  yub_chatroom::MiscManager::GetInstance()->ApplyInitJson(Str(json_extension));
  yub_chatroom::YUBChatroomInit();
}

void yub_chatroom_cleanup(void) {
  // Behind the closed door: no call is inside while the rooms and the
  // library's hold on the process objects go, and those that come meanwhile
  // touch nothing (each request among them is answered 20000). The door
  // opens again as it returns: a call then finds no room and is refused so.
  // Called from inside one of the library's callbacks it is refused: it
  // would stop the room thread it runs on.
  if (yub::capi::RefuseCleanupInCallback("chatroom.call cleanup"))
    return;
  yub::capi::Door &door = yub::capi::Door::Get();
  if (!door.Close())
    return;
  YUB_API_LOG("[api]chatroom.call cleanup");
  {
    // What it answers as the rooms go (their requests let go unrun, those
    // still waiting) answers for the clean-up: a call made inside answers
    // nothing.
    yub::capi::CleanupAnswerScope answers_for_cleanup;
    // Entries it cuts short hear so on the door's thread, as the refusals do.
    Manager()->InvokeCleanup([&door](std::function<void()> answer) { door.AnswerLater(std::move(answer)); });
    yub_chatroom::YUBChatroomCleanup();
  }
  door.Finish(yub::capi::Door::After::kOpen);
}

int yub_chatroom_get_login_state(int64_t room_id) {
  YUB_API_DOOR_OR(kYUBChatRoomLoginStateUnLogined);
  YUB_API_LOG("[api]chatroom.get login status, room:{0}", room_id);
  return yub_chatroom::LoginManager::GetInstance()->GetLoginState(room_id);
}

void yub_chatroom_set_proxy(int type, const char *host, int port, const char *user, const char *password) {
  YUB_API_DOOR();
  YUB_API_LOG("[api]chatroom.call set proxy, type:{0}", type);
  yub_chatroom::LoginManager::GetInstance()->SetProxy(type, Str(host), port, Str(user), Str(password));
}

void yub_chatroom_set_msgs_batch_report(bool batch) {
  YUB_API_DOOR();
  YUB_API_LOG("[api]chatroom.set msgs batch report flag, {0}", batch ? 1 : 0);
  Manager()->InvokeSetMsgsBatchReport(batch);
}

}  // extern "C"

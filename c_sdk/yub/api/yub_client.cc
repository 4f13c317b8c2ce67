// The client family: start-up, login and logout, the login notices and the
// small queries, each one row of the C adaptor around the component, the
// auth provider or the login helper.
#include "yub_sdk/yub_client.h"

#include <functional>
#include <memory>
#include <mutex>

#include "c_sdk/common/yub_api_adaptor.h"
#include "c_sdk/yub/api/yub_logout_end.h"
#include "yub_lib/misc/misc_manager.h"
#include "yub_lib/api/yub_auth_provider.h"
#include "yub_lib/api/yub_component.h"
#include "yub_lib/login/login_helper.h"
#include "yub_lib/talk/talk_manager.h"

namespace {

using yub::capi::BindNotice;
using yub::capi::Str;

bool IsLogined() { return yub::LoginHelper::GetLoginState() == kYUBLoginStateLogin; }

// cleanup2's logout, behind the door it has just closed: while the account is
// in, a logout (kind 3) and the wait for its end. The door is closed first so
// that host threads calling on meanwhile are refused at once (each request
// answered 20000 by the door) instead of queueing on the core thread ahead of
// the logout's request, its answer and its end, and so that nothing (a
// start-up included) begins while the account goes.
void LogoutBehindTheDoor() {
  YUB_API_LOG("[api]client.call cleanup2");
  if (!IsLogined())
    return;
  YUB_API_LOG("[**Client]client is still under login status, call logout and do cleanup after logout!");
  // Sends let in before the door closed and still queued on their way to the
  // talk service are answered where they wait rather than sent ahead of the
  // logout: the logout would only end them after doing each one's work.
  yub::TalkManager::GetInstance()->EndQueuedSends();
  auto end = yub::capi::LogoutEnd::Begin();
  yub::YubAuthProvider::GetInstance()->RequestLogout(yub::kLogoutBeforeExit, yub::capi::LogoutEnd::AnswerFor(end));
  end->Wait();
}

// The plain clean-up's entry line; true, and nothing is done, while the
// account is in. A clean-up the door does not let in goes on to the door's
// own wait: the library is cleaned up already, or another clean-up is under
// way and this one returns once that one has finished.
bool RefusePlainCleanupWhileLoggedIn() {
  YUB_API_DOOR_OR(false);
  YUB_API_LOG("[api]client.call cleanup");
  if (!IsLogined())
    return false;
  YUB_API_LOG(
      "[**Client]client is still under login status, you need call logout first and logout "
      "completely before cleanup!");
  return true;
}

// The clean-up behind the closed door: no call is inside, and those that come
// until it returns touch nothing (each request among them is answered 20000).
// `first` runs once the door is closed, before anything is taken down.
// `last` runs once the library is down, still before the door shuts for good:
// what the host does in it is refused and answered as during the clean-up.
// Without a clean-up of its own only `last` runs: at once when the library is
// cleaned up, after the other one has finished when another is under way.
void CleanupBehindTheDoor(const std::function<void()>& first, const std::function<void()>& last) {
  yub::capi::Door& door = yub::capi::Door::Get();
  if (!door.Close()) {
    last();
    return;
  }
  first();
  {
    // What it answers as the library goes (the texts and requests it cut
    // short) answers for the clean-up: a call made inside answers nothing.
    yub::capi::CleanupAnswerScope answers_for_cleanup;
    yub::YubComponent::GetInstance()->Cleanup();
  }
  last();
  door.Finish(yub::capi::Door::After::kClosed);
}

// One start-up at a time: two at once (two host threads each starting the
// library as soon as their clean-ups returned) would set the process's
// folders and shared objects together; the second waits, then finds the
// library started and answers true. Never destroyed: a host may start the
// library while the process ends.
std::mutex& StartUpLock() {
  static auto* const lock = new std::mutex;
  return *lock;
}

}  // namespace

extern "C" {

bool yub_client_init(const char* app_data_dir, const char* app_install_dir, const char* json_extension) {
  YUB_API_DOOR_START_OR(false);
  std::lock_guard<std::mutex> one_at_a_time(StartUpLock());
  yub::YubComponent* component = yub::YubComponent::GetInstance();
  component->InitEnvironment();
  const bool started = component->Init(app_data_dir, app_install_dir, json_extension);
  // Opened whatever the result: a refused start-up leaves the library as it
  // was before the first one, to be cleaned up or started again.
  yub::capi::Door::Get().Open();
  return started;
}

void yub_client_cleanup(const char* /*json_extension*/) {
  if (yub::capi::RefuseCleanupInCallback("client.call cleanup") || RefusePlainCleanupWhileLoggedIn())
    return;
  CleanupBehindTheDoor([] {}, [] {});
}

void yub_client_cleanup2(yub_client_cleanup_cb_func cb) {
  if (yub::capi::RefuseCleanupInCallback("client.call cleanup2"))
    return;
  // The host's callback has no user_data of its own: both arguments are null.
  // It is the clean-up's own end, heard inside the call: no library thread is
  // left to carry it, and a host may call this from an exit handler, where
  // even this thread's own thread-locals are already gone.
  CleanupBehindTheDoor(LogoutBehindTheDoor,
                       yub::capi::BindResultInCall<>(nullptr, cb, nullptr, yub::capi::kNullText));
}

int yub_client_get_login_state(const char* /*json_extension*/) {
  YUB_API_DOOR_OR(kYUBLoginStateUnLogin);
  YUB_API_LOG("[api]client.get login state");
  return IsLogined() ? kYUBLoginStateLogin : kYUBLoginStateUnLogin;
}

void yub_client_logout(int logout_type, const char* /*json_extension*/, yub_client_logout_cb_func cb,
                       const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data, std::string(R"({"err_code":20000})"));
  YUB_API_LOG("[api]client.call logout, type:{0}", logout_type);
  yub::YubAuthProvider::GetInstance()->RequestLogout(static_cast<yub::LogoutType>(logout_type),
                                                      BindNotice<std::string>(nullptr, cb, user_data));
}

void yub_client_login(const char* app_key, const char* account, const char* token, const char* json_extension,
                      yub_client_login_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data, std::string(R"({"err_code":20000,"login_step":0})"));
  YUB_API_LOG("[api]client.call login, appkey:{0}, account:{1}", app_key, account);
  auto* provider = yub::YubAuthProvider::GetInstance();
  provider->SetLoginCB(BindNotice<std::string>(nullptr, cb, user_data));
  provider->Login(Str(app_key), yub::LoginHelper::NormalizeAccount(Str(account)), Str(token), Str(json_extension));
}

void yub_client_relogin(const char* /*json_extension*/) {
  YUB_API_DOOR();
  YUB_API_LOG("[api]client.call relogin");
  yub::YubAuthProvider::GetInstance()->ManualRelogin();
}

void yub_client_kick_other_client(const char* json) {
  YUB_API_DOOR();
  YUB_API_LOG("[api]client.call kick other");
  yub::YubAuthProvider::GetInstance()->KickOtherClient(Str(json));
}

void yub_client_reg_auto_relogin_cb(const char* /*json_extension*/, yub_client_login_cb_func cb,
                                    const void* user_data) {
  YUB_API_DOOR_REG();
  YUB_API_LOG("[api]client.reg relogin cb");
  yub::YubAuthProvider::GetInstance()->SetReloginCB(BindNotice<std::string>(nullptr, cb, user_data));
}

void yub_client_reg_kickout_cb(const char* /*json_extension*/, yub_client_kickout_cb_func cb,
                               const void* user_data) {
  YUB_API_DOOR_REG();
  YUB_API_LOG("[api]client.reg kickout cb");
  yub::YubAuthProvider::GetInstance()->SetKickoutCB(BindNotice<std::string>(nullptr, cb, user_data));
}

void yub_client_reg_disconnect_cb(const char* /*json_extension*/, yub_client_disconnect_cb_func cb,
                                  const void* user_data) {
  YUB_API_DOOR_REG();
  YUB_API_LOG("[api]client.reg disconnect cb");
  yub::YubAuthProvider::GetInstance()->SetDisconnectCB(BindNotice<std::string>(nullptr, cb, user_data));
}

void yub_client_reg_multispot_login_notify_cb(const char* /*json_extension*/,
                                              yub_client_multispot_login_cb_func cb, const void* user_data) {
  YUB_API_DOOR_REG();
  YUB_API_LOG("[api]client.reg multispot login cb");
  yub::YubAuthProvider::GetInstance()->SetMultiSpotLoginNotifyCB(BindNotice<std::string>(nullptr, cb, user_data));
}

void yub_client_reg_kickout_other_client_cb(const char* /*json_extension*/,
                                            yub_client_kickout_other_cb_func cb, const void* user_data) {
  YUB_API_DOOR_REG();
  YUB_API_LOG("[api]client.reg kick other cb");
  yub::YubAuthProvider::GetInstance()->SetKickOtherClientCB(BindNotice<std::string>(nullptr, cb, user_data));
}

const char* yub_client_version(void) {
  YUB_API_LOG("[api]client.call get sdk version");
  return yub::YubComponent::GetSDKVersion().c_str();
}

const char* yub_client_current_user_account(void) {
  YUB_API_DOOR_OR("");
  YUB_API_LOG("[api]client.call get current user account");
  return yub::LoginHelper::CurrentAccount();
}

void yub_client_get_server_current_time(bool calc_local, yub_client_get_server_current_time_cb_func cb,
                                        const char* json_extension, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  (void)json_extension;
  YUB_API_LOG("[api]clinet.call get server current time");
  yub::MiscManager::GetInstance()->InvokeGetCurrentServerTime(
      yub::capi::BindResult<int, bool, uint64_t>("[api]clinet.invoke get server current time cb({0}-{1}-{2})", cb,
                                                 user_data),
      calc_local);
}

void yub_client_update_apns_token(const char* device_token) {
  YUB_API_DOOR();
  // The token itself stays out of the log.
  YUB_API_LOG("[**Client]yub_client_update_apns_token :{0}",
              device_token && *device_token ? "(set)" : "(empty)");
  yub::YubComponent::SetDeviceToken(Str(device_token));
}

}  // extern "C"

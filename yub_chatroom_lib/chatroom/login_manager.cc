/*
 * Answers questions about a room's login from its core's current status and takes that core out of
 * its login. The core is looked up by room id on each such call and not kept between calls. Exit
 * only posts to the core's thread and DoExit does the work there; the relogin road calls DoExit
 * directly because it already runs on that thread.
 */
#include "yub_chatroom_lib/chatroom/login_manager.h"

#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "extension/strings/string_util.h"
#include "net/proxy/proxy_conf.h"
#include "net/proxy/proxy_config.h"
#include "yub_chatroom_service/yub_chatroom_service_core_manager.h"

namespace yub_chatroom {

int LoginManager::GetLoginState(int64_t room_id) {
  std::shared_ptr<base::core::IYubCore> core = service::IYubCore_Get(room_id);
  // Logging in and kicked also read as kStateUnLogined, since the host is told of two states only.
  return core && core->GetLoginStatus() == base::core::kLoginStatusLogined ? kStateLogined : kStateUnLogined;
}

namespace {

const char* LoginStatusText(base::core::LoginStatus status) {
  switch (status) {
    case base::core::kLoginStatusNone:
      return "UnLogined";
    case base::core::kLoginStatusLogining:
      return "Logining";
    case base::core::kLoginStatusLogined:
      return "Logined";
    case base::core::kLoginStatusKicked:
      return "Kicked";
    default:
      return "UnDefined";
  }
}

constexpr int kExitRetry = 1000;

}  // namespace

void LoginManager::Exit(int64_t room_id, int reason) {
  std::shared_ptr<base::core::IYubCore> core = service::IYubCore_Get(room_id);
  // Not a row: the core's own logout, on its thread.
  if (core && !core->PostTask(FROM_HERE, [room_id, reason] { LoginManager::GetInstance()->DoExit(room_id, reason); }))
    YLOG_WAR("Room({0}) logout not posted: no core thread") << room_id;
}

void LoginManager::DoExit(int64_t room_id, int reason) {
  // Looked up again, as the core may have gone while the task was queued.
  std::shared_ptr<base::core::IYubCore> core = service::IYubCore_Get(room_id);
  if (!core)
    return;
  DCHECK_ON_THREAD(core->CoreThreadId());
  // The pre-relogin returns early so that Logout, which would unload the services the relogin
  // needs, is not reached.
  if (reason == kExitRetry) {
    YLOG_APP("Yub ChatRoom({0}) core begin to pre relogin...({1})") << room_id << reason;
    core->PreRelogin();
    YLOG_APP("Yub ChatRoom({0}) core pre relogin end!") << room_id;
    return;
  }
  YLOG_APP("Yub ChatRoom({0}) core begin to exit...({1})") << room_id << reason;
  core->Logout(true);
  YLOG_APP("Yub ChatRoom({0}) core exit end!({1})") << room_id << reason;
}

// The first test that fails is logged with its reason and decides.
bool LoginManager::ShouldRaiseRelogin(int64_t room_id) {
  std::shared_ptr<base::core::IYubCore> core = service::IYubCore_Get(room_id);
  if (!core) {
    YLOG_APP("should not raise relogin, room core offline : {0}") << room_id;
    return false;
  }
  const base::core::LoginStatus status = core->GetLoginStatus();
  // A login already under way blocks another one: logging in gives false here, as do logged in and
  // kicked.
  if (status != base::core::kLoginStatusNone) {
    YLOG_APP("Lshould not raise relogin, room login status : {0} - {1}") << room_id << LoginStatusText(status);
    return false;
  }
  if (!core->IsEnableAutoRelogin()) {
    YLOG_APP("should not raise relogin, room auto relogin disabled : {0}") << room_id;
    return false;
  }
  return true;
}

void LoginManager::SetProxy(int type, const std::string& host, int port, const std::string& user,
                            const std::string& password) {
  net::SetProcessProxy(type, host, port, user, password);
}

}  // namespace yub_chatroom

/*
 * Passes the host's login, relogin, logout and kick requests to the login manager and the auth
 * service, and brings results and server notices back to the host as JSON. A logout runs from
 * RequestLogout through the server's answer in LogoutFromServerCallbackFunc to Logout, then
 * LogoutFunc on the core thread, and ends in RunLogoutCB; a kickout goes the same way from
 * KickoutCallback through Kickout and KickoutFunc. Both flush the document before the session is
 * taken down. The waiting logout answers are shared between the requesting threads and the core
 * thread under logouts_lock_.
 */
#include "yub_lib/api/yub_auth_provider.h"

#include <json/json.h>

#include <list>

#include "core/core/held_service.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "extension/thread/thread_manager.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/login/disconnect_callback.h"
#include "yub_lib/login/login_callback.h"
#include "yub_lib/login/login_helper.h"
#include "yub_lib/login/login_manager.h"
#include "yub_lib/talk/talk_manager.h"
#include "yub_service/service/auth/auth_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace {

// Held: the host's thread uses it while a logout may take it down.
base::core::HeldService<service::IAuthService> Auth() {
  return base::core::HoldServiceOf<service::IAuthService>(service::IYubCore_Get());
}

// The delivery line is written whether or not a callback is set.
void Deliver(const CallbackSlot<std::string>& slot, const char* line, const std::string& json) {
  YLOG_APP(line) << json;
  slot.Run(json);
}

}  // namespace

void YubAuthProvider::Login(const std::string& app_key, const std::string& account, const std::string& token,
                            const std::string& extension) {
  // The account in keeps its record, core uid and link: a second login would
  // overwrite them and then stop silently at the logged-in core.
  if (LoginManager::GetInstance()->RefuseLoginWhileLogined())
    return;
  // BeginLogin is given neither account nor token, so they have to be stored before it is called.
  SetLoginData(app_key, account, token, extension);
  LoginManager::GetInstance()->BeginLogin(false);
}

void YubAuthProvider::SetLoginData(const std::string& app_key, const std::string& account,
                                   const std::string& token, const std::string& extension) {
  if (auto core = service::IYubCore_Get()) {
    core->CanceThisCall(false);
    // The first app key stays: once the core has a token, the key of a later login is not set
    // here.
    if (core->GetAppToken().empty() && !app_key.empty())
      core->SetAppToken(app_key);
    core->SetLastUid(account);
  }
  // The third-party test goes first, so an account that passes both tests gets 0; one that passes
  // neither is stored with no type.
  std::optional<uint8_t> type;
  if (LoginHelper::IsAccountThirdParty(account))
    type = 0;
  else if (LoginHelper::IsYUBId(account))
    type = 1;
  LoginManager::GetInstance()->SetHostLoginData(account, token, extension, type);
}

// The relogin flag is cleared only above 20 ticks: at 20 it stays, at 21 it goes. The relogin
// itself is queued with a delay, so it does not run inside this call.
void YubAuthProvider::ManualRelogin() {
  YLOG_APP("YubAuthProvider::ManualRelogin()...");
  // A relogin that never finished must not block this one for ever.
  if (TriggerForCheckNetwork::GetInstance()->tick_count() > 20)
    LoginManager::GetInstance()->SetReloginFlag(false);
  nbase::ThreadManager::PostDelayedTask(service::kThreadCore, [] { DoRelogin(true, true, false); },
                                        Timing().relogin_delay);
}

void YubAuthProvider::RequestLogout(LogoutType type, Notice answer) {
  // Stored before the logout is started: RunLogoutCB may run on the core thread before this call
  // returns, and an answer added after it would wait for another logout.
  if (answer) {
    std::lock_guard<std::mutex> hold(logouts_lock_);
    logouts_.push_back(std::move(answer));
  }
  // Sends that host threads keep making, and those queued before, would
  // only be refused for want of a login once their work was done, while the
  // logout's task, answer and end waited behind them.
  TalkManager::GetInstance()->EndQueuedSendsForLogout();
  // Once Invoke_Logout accepts, LogoutFromServerCallbackFunc carries the logout on. With no
  // service, or when it refuses, the code below logs out locally.
  auto auth = Auth();
  if (auth && auth->Invoke_Logout(type, LogoutFromServerCallbackFunc))
    return;
  YLOG_WAR("[api]logout without an auth service: the library logs out without the server, type:{0}")
      << static_cast<int>(type);
  if (!nbase::ThreadManager::PostTask(
          service::kThreadCore, [type] { GetInstance()->Logout(type); }, FROM_HERE)) {
    // The core thread took no task, so LogoutFunc will not run: its two closing steps are done
    // here, on the caller's thread. LogoutEnded is the counterpart of EndQueuedSendsForLogout
    // above.
    TalkManager::GetInstance()->LogoutEnded();
    RunLogoutCB("{\"err_code\":200}");  // nothing started: nothing to log out of
  }
}

void YubAuthProvider::Logout(LogoutType type) {
  DoEndSession();
  LogoutOnCoreThread(type);
}

void YubAuthProvider::LogoutOnCoreThread(LogoutType type) {
  // Queued even when the caller is on the core thread already, so DoLogout does not run inside the
  // auth service's callback that led here.
  nbase::ThreadManager::PostTask(service::kThreadCore, [type] { LogoutFunc(type); });
}

void YubAuthProvider::Kickout(const service::KickoutParam& param) {
  DoEndSession();
  KickoutOnCoreThread(param);
}

void YubAuthProvider::KickoutOnCoreThread(const service::KickoutParam& param) {
  // The task needs its own copy: the parameter belongs to whoever called KickoutCallback and need
  // not live until the task runs.
  const service::KickoutParam copy = param;
  nbase::ThreadManager::PostTask(service::kThreadCore, [copy] { KickoutFunc(copy); });
}

void YubAuthProvider::NotifyMultiSpotLogin(const service::MultiSpotLoginNotifyParam* param) {
  if (!param)
    return;
  Json::Value value;
  value["multi_spot_notiy_type"] = param->type;
  // With no other clients the key is left out of the JSON, not sent empty.
  if (!param->other_clients.empty())
    AssembleOtherClientsPresData(value["other_clients_pres"], param->other_clients);
  RunMultiSpotLoginNotifyCB(GetNoStyledJsonString(value));
}

void YubAuthProvider::KickOtherClient(const std::string& json) {
  auto auth = Auth();
  if (!auth)
    return;
  std::list<std::string> ids;
  Json::Value value;
  // Text that does not parse, or has no device_ids array, still sends the request, with an empty
  // list.
  if (ParseJsonString(json, value) && value.isObject() && value["device_ids"].isArray()) {
    // An entry that is not a string becomes an empty one, so the count and order stay: ["a", 5]
    // gives "a" and "".
    for (const Json::Value& id : value["device_ids"])
      ids.push_back(id.isString() ? id.asString() : std::string());
  }
  auth->Invoke_KickOtherClient(ids, KickoutOtherClientCallback);
}

void YubAuthProvider::RunKickOtherClientCB(const service::KickOtherClientParam* param) {
  if (!param)
    return;
  YLOG_APP("[api]client.invoke kick other cb({0})") << param->code;
  if (!kick_other_.IsSet())
    return;
  Json::Value value;
  value["err_code"] = static_cast<Json::UInt>(param->code);
  // The key is created by the first append, so an answer without ids has no device_ids at all.
  for (const std::string& id : param->device_ids)
    value["device_ids"].append(id);
  kick_other_.Run(GetNoStyledJsonString(value));
}

void YubAuthProvider::DoEndSession() {
  auto core = service::IYubCore_Get();
  if (!core)
    return;
  const bool flushed = core->IsFlushedDocumentWhenExcuteLogout();
  YLOG_APP("End session flush_doc : {0}") << flushed;
  // The flush is called within the log statement itself; removing the line as mere logging would
  // remove the flush too.
  if (!flushed)
    YLOG_APP("Flush doc complete: {0}") << core->FlushDocument();
}

void YubAuthProvider::RunLoginCB(const std::string& json) {
  Deliver(login_, "[api]client.invoke login cb, {0}", json);
}
void YubAuthProvider::RunReloginCB(const std::string& json) {
  Deliver(relogin_, "[api]client.invoke relogin cb, {0}", json);
}
void YubAuthProvider::RunLogoutCB(const std::string& json) {
  // Taken out under the lock but run without it, so an answer may call RequestLogout again without
  // a deadlock. One run answers all who wait: if two logouts were requested before the first
  // ended, both are answered then, and the second run finds the list empty.
  std::vector<Notice> answers;
  {
    std::lock_guard<std::mutex> hold(logouts_lock_);
    answers.swap(logouts_);
  }
  YLOG_APP("[api]client.invoke logout cb, {0}") << json;
  for (const Notice& answer : answers)
    answer(json);
}
void YubAuthProvider::RunKickoutCB(const std::string& json) {
  Deliver(kickout_, "[api]client.invoke kickout cb, {0}", json);
}
void YubAuthProvider::RunDisconnectCB(const std::string& json) {
  Deliver(disconnect_, "[api]client.invoke disconnect cb, {0}", json);
}
void YubAuthProvider::RunMultiSpotLoginNotifyCB(const std::string& json) {
  Deliver(multi_spot_, "[api]client.invoke multispot login cb, {0}", json);
}

void LogoutFunc(LogoutType type) {
  DCHECK_ON_THREAD(service::kThreadCore);
  // The answer goes last, so a host that acts on it at once finds the logout done and the sends'
  // logout state ended.
  LoginManager::GetInstance()->DoLogout(type);
  TalkManager::GetInstance()->LogoutEnded();
  YubAuthProvider::GetInstance()->RunLogoutCB("{\"err_code\":200}");
}

void KickoutFunc(const service::KickoutParam& param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  // The session is ended before the host is told, so the kickout callback already sees a
  // logged-out library.
  LoginManager::GetInstance()->DoLogout(kLogoutKicked);
  Json::Value value;
  value["reason_code"] = static_cast<Json::UInt>(param.reason);
  value["client_type"] = static_cast<Json::UInt>(param.client_type);
  YubAuthProvider::GetInstance()->RunKickoutCB(GetNoStyledJsonString(value));
}

void LogoutFromServerCallbackFunc(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* logout = static_cast<service::LogoutParam*>(param);
  // Only the type is passed on. Whatever result the server gave, the local logout follows and the
  // host hears 200.
  if (logout)
    YubAuthProvider::GetInstance()->Logout(static_cast<LogoutType>(logout->logout_type));
}

void KickoutCallback(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  if (auto* kick = static_cast<service::KickoutParam*>(param))
    YubAuthProvider::GetInstance()->Kickout(*kick);
}

void MultiSpotLoginNotifyCallback(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  // Null may be passed on here, as NotifyMultiSpotLogin checks for it before reading anything.
  YubAuthProvider::GetInstance()->NotifyMultiSpotLogin(static_cast<service::MultiSpotLoginNotifyParam*>(param));
}

void KickoutOtherClientCallback(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  YubAuthProvider::GetInstance()->RunKickOtherClientCB(static_cast<service::KickOtherClientParam*>(param));
}

void HeartPingTimeoutCallback(base::core::IAsynCallbackParam* /*param*/) {}

}  // namespace yub

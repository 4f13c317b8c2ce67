/*
 * Takes the core's login results and drives the relogin that may follow. LoginCallback updates the
 * login data, works out whether attempts go on and reports to the host, unless CheckRetryNeed has
 * just scheduled another attempt. An attempt passes through DoRelogin, ReloginHelper and
 * DoReloginAfterLogout as separate tasks on the core thread, so the old login is logged out before
 * the new one begins. The retry count is kept in the login manager's data between attempts.
 */
#include "yub_lib/login/login_callback.h"

#include <json/json.h>

#include "core/core/global_config.h"
#include "core/core/result_code.h"
#include "extension/json/json_writer.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "extension/thread/thread_manager.h"
#include "yub_lib/api/yub_auth_provider.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_lib/eventlog/eventlog_manager.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/login/disconnect_callback.h"
#include "yub_lib/login/login_helper.h"
#include "yub_lib/login/login_manager.h"
#include "yub_service/service/auth/auth_protocol.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace {

bool IsConnectFailure(int code) {
  return code == base::core::ResultTimeout || code == base::core::ResultNoNetwork;
}

// Failures worth a later look by the statistics service.
bool IsReportedFailure(int code) { return IsConnectFailure(code) || code == base::core::kResServerError; }

}  // namespace

void LoginCallback(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* result = static_cast<service::LoginResultParam*>(param);
  if (!result)
    return;
  LoginManager* manager = LoginManager::GetInstance();
  TriggerForCheckNetwork* trigger = TriggerForCheckNetwork::GetInstance();
  YLOG_ERR("Login Result: step: {0}, error code: {1}, relogin: {2}") << result->step << result->code
                                                                      << result->relogin;
  // Read before the code below clears the flag; read later, a relogin's result would go to the
  // host's login callback.
  const bool relogin_on_entry = manager->IsRelogining();
  if (IsReportedFailure(result->code))
    EventlogManager::GetInstance()->CacheEvent(result->code, "Login", __FILE__, __LINE__);
  bool retrying = true;
  if (result->step == service::kLoginStepResult) {
    if (result->code == base::core::ResultOk) {
      auto core = service::IYubCore_Get();
      const std::string uid = core ? core->GetUid() : std::string();
      manager->UpdateLoginData([&](LoginData& data) {
        data.uid = uid;
        data.status = 1;
        data.autologin = 1;
      });
      // The data must be updated first, so that what is saved has the new uid and status.
      manager->SaveLoginData();
      LoginHelper::OnLoginOK(false);
      retrying = false;
      // After a login not marked as a relogin, a running check stops by itself at its next tick,
      // which finds the core logged in.
      if (result->relogin)
        trigger->Stop();
    } else {
      YLOG_APP("Login failed, error code:{0}") << result->code;
      // While the network check runs, it does the reconnecting; the counted retries serve only
      // when it does not. If one is scheduled, the host is told nothing yet.
      if (IsConnectFailure(result->code) && !trigger->IsRunning()) {
        manager->SetReloginFlag(false);
        if (CheckRetryNeed())
          return;
      }
      retrying = true;
      // A relogin that failed for another reason than timeout or no network is taken as final: the
      // check stops, auto relogin goes off and the host gets retrying false.
      if (result->relogin && !IsConnectFailure(result->code)) {
        trigger->Stop();
        manager->EnableAutoRelogin(false);
        retrying = false;
      }
    }
    // Has to be tested before the reset below, after which no result would look like a relogin.
    if (!manager->IsRelogining() && base::core::GlobalConfig::GetInstance()->upload_sdk_events_after_login_)
      EventlogManager::GetInstance()->ReportEvents();
    manager->SetReloginFlag(false);
    // Gives the next login its full number of retries again.
    manager->UpdateLoginData([](LoginData& data) { data.retry_count = 0; });
  } else if (result->step == service::kLoginStepLinkResult && result->code == base::core::ResultNoNetwork) {
    YLOG_APP("Connect link failed, error code:{0}") << result->code;
    manager->SetReloginFlag(false);
    // Without a running check and with the retries used up, the host gets retrying false, which
    // means no further attempt is planned here.
    retrying = trigger->IsRunning();
    if (!retrying && CheckRetryNeed())
      return;
    manager->UpdateLoginData([](LoginData& data) { data.retry_count = 0; });
  }

  Json::Value value;
  value["err_code"] = result->code;
  value["relogin"] = result->relogin;
  value["login_step"] = result->step;
  value["retrying"] = retrying;
  if (!result->other_clients.empty())
    AssembleOtherClientsPresData(value["other_clients_pres"], result->other_clients);
  const std::string text = base::extension::WriteStyledJson(value);
  if (relogin_on_entry)
    YubAuthProvider::GetInstance()->RunReloginCB(text);
  else
    YubAuthProvider::GetInstance()->RunLoginCB(text);
}

bool CheckRetryNeed() {
  DCHECK_ON_THREAD(service::kThreadCore);
  const int max_times = base::core::GlobalConfig::GetInstance()->login_retry_max_times_;
  int retry = 0;
  LoginManager::GetInstance()->UpdateLoginData([&](LoginData& data) {
    // At the limit the count is left alone and retry stays 0, which means no retry. With a limit
    // of 3, calls give 1, 2, 3 and then 0.
    if (data.retry_count < max_times)
      retry = ++data.retry_count;
  });
  if (retry == 0)
    return false;
  YLOG_ERR("Connect link error, wait {0} seconds to retry.") << retry;
  const bool last = retry == max_times;
  // The wait grows with the count: 1, 2, then 3 units for a limit of 3. Only the last of them sets
  // force_default.
  nbase::ThreadManager::PostDelayedTask(service::kThreadCore, [last] { DoRelogin(false, false, last); },
                                        Timing().login_retry_unit * retry);
  return true;
}

void DoRelogin(bool manual, bool relogin_flag, bool force_default) {
  DCHECK_ON_THREAD(service::kThreadCore);
  if (!LoginManager::GetInstance()->ShouldRaiseRelogin())
    return;
  if (manual)
    YLOG_APP("-------------------- Manual Relogin (relogin flag: {0}) ------------------") << relogin_flag;
  else
    YLOG_APP("-------------------- Auto Relogin (relogin flag: {0}) ------------------") << relogin_flag;
  // Posted although this is already the core thread, so that the caller finishes before the logout
  // begins.
  nbase::ThreadManager::PostTask(service::kThreadCore,
                                 [relogin_flag, force_default] { ReloginHelper(relogin_flag, force_default); });
}

void ReloginHelper(bool relogin_flag, bool force_default) {
  DCHECK_ON_THREAD(service::kThreadCore);
  // The reply runs after the logout task has returned; starting the login directly would let it
  // run ahead of the logout.
  nbase::ThreadManager::PostTaskAndReply(
      service::kThreadCore, [] { LoginManager::GetInstance()->DoLogout(kLogoutForRelogin); },
      [relogin_flag, force_default] { DoReloginAfterLogout(relogin_flag, force_default); });
}

void DoReloginAfterLogout(bool relogin_flag, bool force_default) {
  DCHECK_ON_THREAD(service::kThreadCore);
  // The core is fetched again after the logout and may be null; the relogin is started either way.
  if (auto core = service::IYubCore_Get())
    core->CanceThisCall(false);
  LoginManager::GetInstance()->DoReloginOnce(relogin_flag, force_default);
}

}  // namespace yub

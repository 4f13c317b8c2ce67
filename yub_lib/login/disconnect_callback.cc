/*
 * Turns a lost link into a periodic network check that leads to a relogin. DelayNotifyDisConnect
 * decides whether the loss counts, tells the host and starts the timer. Each tick then looks at
 * the login status: it stops the timer when logged in or logging out, and otherwise posts a
 * relogin if the network is alive or counts a dead check. Timer and counters are changed on the
 * core thread.
 */
#include "yub_lib/login/disconnect_callback.h"

#include <json/json.h>

#include "extension/json/json_writer.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "net/yub_net_util.h"
#include "system/network_reachability.h"
#include "yub_lib/api/yub_auth_provider.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_lib/login/login_callback.h"
#include "yub_lib/login/login_manager.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

bool IsNetworkAliveForRelogin() {
  if (const auto& probe = Timing().network_alive)
    return probe();
  return net::YubNetUtil::GetInstance()->IsNetworkAlive() && base::extension::IsNetworkAlive();
}

void TriggerForCheckNetwork::Start(base::TimeDelta period) {
  DCHECK_ON_THREAD(service::kThreadCore);
  running_ = true;
  timer_.Start(period, this, &TriggerForCheckNetwork::OnCheckNetworkTimeout);
}

void TriggerForCheckNetwork::Stop() {
  DCHECK_ON_THREAD(service::kThreadCore);
  timer_.Stop();
  running_ = false;
  checking_ = false;
  tick_count_ = 0;
}

void TriggerForCheckNetwork::OnCheckNetworkTimeout() {
  DCHECK_ON_THREAD(service::kThreadCore);
  // A tick that arrives during a check is counted but does nothing else.
  if (checking_) {
    ++tick_count_;
    return;
  }
  checking_ = true;
  auto core = service::IYubCore_Get();
  // No core counts as not logged in, so the network check goes on.
  const base::core::LoginStatus status = core ? core->GetLoginStatus() : base::core::kLoginStatusNone;
  if (status == base::core::kLoginStatusLogined) {
    // Stop also clears checking_, so returning early does not block later ticks. It zeroes the
    // tick count too, which the increment below then leaves at 1.
    Stop();
    check_time_ = 0;
    ++tick_count_;
    return;
  }
  if (status == base::core::kLoginStatusLogouting) {
    YLOG_APP("Client has logged out and no longer reconnects.");
    Stop();
    check_time_ = 0;
    return;
  }
  if (IsNetworkAliveForRelogin()) {
    YLOG_APP("Check network result: alive");
    // The timer is not stopped here: if the relogin fails, later ticks try again. DoRelogin asks
    // the login manager each time whether one may start.
    nbase::ThreadManager::PostDelayedTask(service::kThreadCore, [] { DoRelogin(false, true, false); },
                                          Timing().relogin_delay);
    check_time_ = 0;
  } else {
    YLOG_APP("Check network result: dead");
    // Three dead checks raise the count to 3, the fourth reports to the host and starts over, so
    // the host hears of every fourth dead check in a row.
    if (check_time_ == 3) {
      Json::Value value;
      value["err_code"] = 10010;
      value["relogin"] = true;
      value["login_step"] = 0;
      value["retrying"] = true;
      YubAuthProvider::GetInstance()->RunReloginCB(base::extension::WriteStyledJson(value));
      check_time_ = 0;
    } else {
      ++check_time_;
    }
  }
  checking_ = false;
  ++tick_count_;
}

void DisconnectCallback(base::core::IAsynCallbackParam* /*param*/) { DelayNotifyDisConnect(); }

void DelayNotifyDisConnect() {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto core = service::IYubCore_Get();
  if (!core)
    return;
  const base::core::LoginStatus status = core->GetLoginStatus();
  const bool kicked = status == base::core::kLoginStatusKicked || status == base::core::kLoginStatusKickedReason3;
  const bool manual = core->ManuallyLogouting();
  const bool uid_empty = core->GetUid().empty();
  const bool auto_relogin = LoginManager::GetInstance()->IsAutoReloginEnabled();
  // A kick, a manual logout or an empty uid gets neither the host's callback nor the check. With
  // auto relogin off the host is still told, but no timer starts.
  if (!kicked && !manual && !uid_empty) {
    YubAuthProvider::GetInstance()->RunDisconnectCB("");
    if (auto_relogin) {
      YLOG_APP("network disconnected,waiting for connection");
      TriggerForCheckNetwork::GetInstance()->Start(Timing().network_check_period);
      return;
    }
  }
  YLOG_APP("Network disconnected. manually_logout:{0}, kicked:{1}, uid_empty:{2}, auto_relogin_enable:{3}")
      << manual << kicked << uid_empty << auto_relogin;
}

}  // namespace yub

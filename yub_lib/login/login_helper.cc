/*
 * Gives other parts the login state, the current account and a way to log out without handling the
 * core or LoginManager themselves. The core's login status decides the answers, and logouts from
 * other threads are posted to the core thread, where LoginManager requires them.
 */
#include "yub_lib/login/login_helper.h"

#include <mutex>
#include <set>

#include "extension/log/log.h"
#include "extension/strings/string_util.h"
#include "extension/thread/thread_checker.h"
#include "extension/thread/thread_manager.h"
#include "yub_lib/login/login_manager.h"
#include "yub_lib/yub_center/yub_center.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

void LoginHelper::OnLoginOK(bool flag) {
  DCHECK_ON_THREAD(service::kThreadCore);
  if (auto core = service::IYubCore_Get()) {
    // The status is set before the centre starts, as GetLoginState and CurrentAccount answer from
    // it.
    if (core->GetLoginStatus() != base::core::kLoginStatusLogined) {
      core->SetLoginStatus(base::core::kLoginStatusLogined);
      YLOG_APP("[login helper] core login status is not login");
    }
  }
  YubCenter::LaunchYubCenter();
  YubCenter::InvokeGetYubInfo(flag);
}

// No core counts as not logged in, as does any other status, such as kicked.
int LoginHelper::GetLoginState() {
  auto core = service::IYubCore_Get();
  return core && core->GetLoginStatus() == base::core::kLoginStatusLogined ? 1 : 2;
}

std::string LoginHelper::NormalizeAccount(const std::string& account) {
  std::string lowered = account;
  nbase::LowerString(lowered);
  return lowered;
}

const char* LoginHelper::CurrentAccount() {
  if (GetLoginState() != 1)
    return "";
  // A copy, taken before the lock below, so the two locks are never nested.
  const std::string account = LoginManager::GetInstance()->GetLoginData().uid;
  // Every account handed out is kept: a host may still hold the pointer of an
  // earlier login while another thread asks after the next one.
  static std::mutex lock;
  // Set elements do not move when others are added, and none is erased here. The set is never
  // freed, so the pointers also survive static destruction at exit.
  static auto* handed_out = new std::set<std::string>();
  std::lock_guard<std::mutex> hold(lock);
  // For an account already present, insert returns the existing element, so logging in again
  // yields the same pointer.
  return handed_out->insert(account).first->c_str();
}

bool LoginHelper::IsAccountThirdParty(const std::string& /*account*/) { return true; }

bool LoginHelper::IsYUBId(const std::string& /*account*/) { return true; }

void DoLogout(LogoutType type) { LoginManager::GetInstance()->DoLogout(type); }

void LogoutOnCoreThread(LogoutType type) {
  // The type is captured by value, as the task may run after this call has returned.
  nbase::ThreadManager::PostTask(service::kThreadCore, [type] { DoLogout(type); });
}

void LogoutOnCoreThread(LogoutType type, const std::function<void()>& reply) {
  nbase::ThreadManager::PostTaskAndReply(service::kThreadCore, [type] { DoLogout(type); }, reply);
}

}  // namespace yub

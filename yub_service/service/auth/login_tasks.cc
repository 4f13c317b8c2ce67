/*
 * Carries a login through its two core-thread stages: starting the link connection, then sending
 * the login request over it. Each stage looks its services up through the core when it runs, and
 * tells the host how far it got with a step and a code. The connect stage finishes once the
 * connect has been handed over, so the outcome of the connection is not known here.
 */
#include "yub_service/service/auth/login_tasks.h"

#include "core/core/global_config.h"
#include "core/core/link_service_interface.h"
#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "extension/log/log.h"
#include "extension/memory/nexception.h"
#include "extension/thread/thread_checker.h"
#include "yub_service/service/auth/auth_protocol.h"
#include "yub_service/service/auth/auth_service.h"
#include "yub_service/service/lbs/lbs_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {
namespace {

// The record lives on this stack frame, so a callback that needs it later has to copy it. An empty
// callback drops the report.
void Deliver(const std::function<void(base::core::IAsynCallbackParam*)>& callback, int step, int code,
             const std::string& host, uint32_t port) {
  if (!callback)
    return;
  LoginResultParam param;
  param.step = step;
  param.code = code;
  param.link_host = host;
  param.link_port = port;
  callback(&param);
}

}  // namespace

void ConnectLinkTask::Report(int step, int code, const std::string& host, uint32_t port) {
  Deliver(callback_, step, code, host, port);
}

void ConnectLinkTask::Run() {
  DCHECK_ON_THREAD(kThreadCore);
  auto core = IYubCore_Get();
  if (!core)
    return;
  // Has to come before the link service lookup below, which ends the task when it finds none.
  core->CreateLinkService(base::core::SVID_YUB_LINK, base::core::SVID_YUB_AUTH);
  std::string address;
  uint16_t port = 0;
  // Without an address service, `address` stays empty and `port` 0, and the empty-address branch
  // below turns that into a step-1 failure.
  if (auto* lbs = base::core::ServiceOf<ILbsService>(core)) {
    if (force_) {
      HostData data;
      lbs->GetDefaultHost(kDefaultHostLink, data);
      address = data.address;
      port = data.port;
    } else {
      lbs->GetLinkAddress(address, port);
    }
  }
  YLOG_APP("Login step: get link address ok, force:{0} addr: {1}, port: {2}") << force_ << address << port;
  // A kicked account must not connect again, so the attempt ends here even when an address was
  // found.
  if (core->GetLoginStatus() == base::core::kLoginStatusKicked) {
    Report(kLoginStepLinkResult, base::core::ResultNoNetwork);
    YLOG_APP("Connect Don't Excuted Because of Kicked {0}") << static_cast<int>(base::core::ResultNoNetwork);
    return;
  }
  auto* link = base::core::ServiceOf<base::core::ILinkService>(core, base::core::SVID_YUB_LINK);
  if (!link)
    return;
  if (address.empty()) {
    Report(kLoginStepLinkResult, base::core::ResultNoNetwork, address, port);
    YLOG_APP("Get Link host addr error, code: {0}") << static_cast<int>(base::core::ResultNoNetwork);
    return;
  }
  YLOG_APP("Begin to Connect Link Server");
  YLOG_APP("Connect {0}:{1}.") << address << port;
  // Set in the same task that starts the connect, so the auth service holds the address before a
  // task with the outcome can run.
  if (auto* auth = base::core::ServiceOf<IAuthService>(core))
    auth->SetAuthServerInfo(address, port);
  link->ConnectLink(address, port, static_cast<unsigned>(base::core::GlobalConfig::GetInstance()->ping_timeout_));
  // Announced once the link thread has the connect, so the host's step-0
  // callback runs while the connection is made instead of ahead of it. The
  // host still hears step 0 first: every outcome of the connect reaches this
  // thread as a task queued behind this one.
  Report(kLoginStepConnecting, base::core::ResultOk);
}

// Gives the same step and code as a missing address; only the log tells the two apart.
void ConnectLinkTask::OnException(const nbase::NException* e) {
  Report(kLoginStepLinkResult, base::core::ResultNoNetwork);
  YLOG_APP("connect link server exception thrown, msg: {0}") << (e ? e->what() : "");
}

void LoginTask::Run() {
  DCHECK_ON_THREAD(kThreadCore);
  auto core = IYubCore_Get();
  auto* auth = base::core::ServiceOf<IAuthService>(core);
  if (!auth)
    return;
  YLOG_APP("Login Step: Login to Server.");
  // The lambda holds a bare `this`, so it may run only while the task lives: LoginNow has to call
  // it before returning, not store it.
  auth->LoginNow(info_, [this] {
    Deliver(callback_, kLoginStepRequestSent, base::core::ResultOk, std::string(), 0);
  });
}

void LoginTask::OnException(const nbase::NException* e) {
  Deliver(callback_, kLoginStepLinkResult, base::core::ResultNoNetwork, std::string(), 0);
  YLOG_APP("login exception thrown, msg: {0}") << (e ? e->what() : "");
}

}  // namespace service
}  // namespace yub

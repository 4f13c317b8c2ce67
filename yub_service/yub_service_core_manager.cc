#include "yub_service/yub_service_core_manager.h"

#include <mutex>
#include <string>
#include <vector>

#include "core/core/result_code.h"
#include "core/core/send_before_login.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "core/core/yub_core_registry.h"
#include "extension/log/log.h"
#include "extension/thread/framework_thread.h"
#include "yub_service/service/notify/notify_protocol.h"
#include "yub_service/service_hooks.h"

namespace yub {
namespace service {

namespace {

constexpr short kCoreId = 0;

// Link closings since the last host switch; touched only on the link thread
// of core 0's one link socket.
int32_t switch_host_retry_times = 0;

struct ThreadSpec {
  int64_t offset;
  const char* name;
};

// Started by the core in this order.
constexpr ThreadSpec kGlobalThreads[] = {
    {kThreadMiscGlobal, "misc thread (global)"},
    {kThreadCallbackGlobal, "yub callback thread (global)"},
};
constexpr ThreadSpec kPostLoginThreads[] = {
    {kThreadMiscPostLogin, "misc thread (post login)"},
    {kThreadUniversalIO, "universal IO thread"},
    {kThreadMsglogIO, "msglog IO thread"},
    {kThreadSessionIO, "session IO thread"},
    {kThreadUInfoIO, "UInfo IO thread"},
    {kThreadTeamIO, "Team IO thread"},
    {kThreadFriendIO, "friend IO thread"},
};

// The last set of per-login threads made, so that start-up can wait for them.
std::mutex post_login_threads_lock;
std::vector<std::weak_ptr<nbase::FrameworkThread>> post_login_threads;

template <size_t N>
void AppendThreads(const std::shared_ptr<base::core::IYubCore>& core, const ThreadSpec (&specs)[N],
                   base::core::CoreThreadList& threads) {
  const int64_t base_number = core ? static_cast<int64_t>(core->GetCoreID()) * 1000 : 0;
  for (const ThreadSpec& spec : specs) {
    threads.emplace_back(
        base::extension::CreateFrameworkThread(base_number + spec.offset, spec.name));
  }
}

// The core starts the per-login threads without waiting; start-up waits here
// so that work a host starts right after initialisation finds them.
void WaitForPostLoginThreads() {
  std::vector<std::weak_ptr<nbase::FrameworkThread>> threads;
  {
    std::lock_guard<std::mutex> hold(post_login_threads_lock);
    threads = post_login_threads;
  }
  for (const auto& weak : threads) {
    if (std::shared_ptr<nbase::FrameworkThread> thread = weak.lock())
      thread->WaitUntilThreadStarted();
  }
}

// The auth service of a live core, when registered.
IAuthLinkEvents* AuthOf(const std::weak_ptr<base::core::IYubCore>& weak_core,
                        std::shared_ptr<base::core::IYubCore>* hold) {
  *hold = weak_core.lock();
  if (!*hold)
    return nullptr;
  return base::core::ServiceOf<IAuthLinkEvents>(*hold);
}

}  // namespace

std::shared_ptr<base::core::IYubCore> IYubCore_Create(base::TimeDelta resend_after, base::TimeDelta resend_scan) {
  if (std::shared_ptr<base::core::IYubCore> existing = base::core::IYubCore_Get(kCoreId))
    return existing;
  base::core::CoreExternCallbacks callbacks;
  callbacks.should_switch_link_host = SetShouldSwitchLinkHost;
  callbacks.register_global_threads = ResigterGlobalThreads;
  callbacks.register_post_login_threads = ResigterPostLoginThreads;
  callbacks.packet_can_be_sent = PacketCanbeSend;
  callbacks.resend_after_ms = resend_after.InMilliseconds();
  callbacks.resend_scan_ms = resend_scan.InMilliseconds();
  std::shared_ptr<base::core::IYubCore> core =
      base::core::IYubCore_Create(kCoreId, "yub core thread", std::move(callbacks));
  if (!core)
    return core;
  core->RegisterConnectCallback(OnLinkConnected);
  core->RegisterSendPingTimeoutCallback(OnHeartPingSendTimeout);
  base::core::IYubCore_Put(kCoreId, core);
  core->Init(true);
  WaitForPostLoginThreads();
  return core;
}

std::shared_ptr<base::core::IYubCore> IYubCore_Get() { return base::core::IYubCore_Get(kCoreId); }

void IYubCore_Destroy() {
  std::shared_ptr<base::core::IYubCore> core = IYubCore_Get();
  if (!core)
    return;
  // Out of the registry first, so nobody finds a core that is going down.
  base::core::IYubCore_Remove(kCoreId);
  core->Cleanup();
}

void SetShouldSwitchLinkHost(std::shared_ptr<base::core::IYubCore> core, bool force) {
  if (!core)
    return;
  auto* lbs = base::core::ServiceOf<IAddressDiscoveryHooks>(core);
  if (!lbs)
    return;
  ++switch_host_retry_times;
  if (switch_host_retry_times % 3 == 0 || force) {
    lbs->AddSwitchCount(0);
    switch_host_retry_times = 0;
  }
}

void ResigterGlobalThreads(std::shared_ptr<base::core::IYubCore> core,
                           base::core::CoreThreadList& threads) {
  PrecreateGlobalThreads(core, threads);
}

void ResigterPostLoginThreads(std::shared_ptr<base::core::IYubCore> core,
                              base::core::CoreThreadList& threads) {
  PrecreatePostLoginThreads(core, threads);
}

bool PrecreateGlobalThreads(const std::shared_ptr<base::core::IYubCore>& core,
                            base::core::CoreThreadList& threads) {
  AppendThreads(core, kGlobalThreads, threads);
  return true;
}

bool PrecreatePostLoginThreads(const std::shared_ptr<base::core::IYubCore>& core,
                               base::core::CoreThreadList& threads) {
  const size_t first = threads.size();
  AppendThreads(core, kPostLoginThreads, threads);
  std::lock_guard<std::mutex> hold(post_login_threads_lock);
  post_login_threads.assign(threads.begin() + first, threads.end());
  return true;
}

namespace {

// While a logout is under way the link is still up, and the logout's request
// leaves on the core thread after every mark-read sent before it: those of
// messages the host was given must reach the server first, or it sends them
// again after the next login, to a process that may not remember them.
bool MarksReadWhileLoggingOut(base::core::IYubCore* core, const base::core::LinkFrame& frame) {
  return core && frame.sid == base::core::SVID_YUB_NOTIFY &&
         (frame.cid == kNotifyCmdMarkRead || frame.cid == kNotifyCmdBatchMarkRead) &&
         core->GetLoginStatus() == base::core::kLoginStatusLogouting;
}

}  // namespace

int PacketCanbeSend(std::shared_ptr<base::core::IYubCore> core, const base::core::LinkFrame& frame) {
  return base::core::PacketCanbeSend(
      core.get(), frame, frame.sid == base::core::SVID_YUB_AUTH || MarksReadWhileLoggingOut(core.get(), frame));
}

void OnLinkConnected(base::core::IAsynCallbackParam* param) {
  // The core hands this callback nothing else (a static cast: the type lives in
  // another shared object).
  auto* connect = static_cast<base::core::ConnectLinkCoreCallbackParam*>(param);
  if (!connect)
    return;
  std::shared_ptr<base::core::IYubCore> core;
  if (IAuthLinkEvents* auth = AuthOf(connect->core, &core))
    auth->Invoke_LoginAfterConnected(connect->connected);
}

void OnHeartPingSendTimeout(base::core::IAsynCallbackParam* param) {
  auto* timeout = static_cast<base::core::SendPingTimeOutCoreCallbackParam*>(param);
  if (!timeout)
    return;
  std::shared_ptr<base::core::IYubCore> core;
  if (IAuthLinkEvents* auth = AuthOf(timeout->core, &core))
    auth->Invoke_HeartPingTimeout(timeout->host, timeout->port, timeout->max_count, timeout->count);
}

int32_t GetSwitchHostRetryTimesForTesting() { return switch_host_retry_times; }

}  // namespace service
}  // namespace yub

#ifndef YUB_SERVICE_YUB_SERVICE_CORE_MANAGER_H_
#define YUB_SERVICE_YUB_SERVICE_CORE_MANAGER_H_

#include <cstdint>
#include <memory>

#include "base/time/time.h"
#include "core/core/core_callback_param.h"
#include "core/core/service_of.h"
#include "core/core/yub_core.h"

namespace yub {
namespace service {

// Numbered threads of the IM library; a thread's number is core id * 1000 +
// the offset, so for core 0 the number is the offset.
enum YubThreadId : int64_t {
  kThreadCore = 2,
  kThreadMiscGlobal = 100,
  kThreadCallbackGlobal = 101,
  kThreadMiscPostLogin = 102,
  kThreadUniversalIO = 103,
  kThreadMsglogIO = 104,
  kThreadSessionIO = 105,
  kThreadUInfoIO = 106,
  kThreadFriendIO = 107,
  kThreadTeamIO = 108,
};

// Core 0, the one core of the IM library. Create and Destroy run on the host's
// thread that initialises or cleans up the library; Get from any thread.
// `resend_after` and `resend_scan`: the resend queue's intervals (zero: the
// core's own).
std::shared_ptr<base::core::IYubCore> IYubCore_Create(base::TimeDelta resend_after = base::TimeDelta(),
                                                      base::TimeDelta resend_scan = base::TimeDelta());
// Core 0 while it is registered, else empty.
std::shared_ptr<base::core::IYubCore> IYubCore_Get();
void IYubCore_Destroy();

// The four functions handed to core 0.
void SetShouldSwitchLinkHost(std::shared_ptr<base::core::IYubCore> core, bool force);
void ResigterGlobalThreads(std::shared_ptr<base::core::IYubCore> core,
                           base::core::CoreThreadList& threads);
void ResigterPostLoginThreads(std::shared_ptr<base::core::IYubCore> core,
                              base::core::CoreThreadList& threads);
int PacketCanbeSend(std::shared_ptr<base::core::IYubCore> core, const base::core::LinkFrame& frame);

bool PrecreateGlobalThreads(const std::shared_ptr<base::core::IYubCore>& core,
                            base::core::CoreThreadList& threads);
bool PrecreatePostLoginThreads(const std::shared_ptr<base::core::IYubCore>& core,
                               base::core::CoreThreadList& threads);

// Link events of core 0, handed on to the auth service when it is registered.
void OnLinkConnected(base::core::IAsynCallbackParam* param);
void OnHeartPingSendTimeout(base::core::IAsynCallbackParam* param);

int32_t GetSwitchHostRetryTimesForTesting();

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_YUB_SERVICE_CORE_MANAGER_H_

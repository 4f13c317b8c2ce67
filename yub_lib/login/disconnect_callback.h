#ifndef YUB_LIB_LOGIN_DISCONNECT_CALLBACK_H_
#define YUB_LIB_LOGIN_DISCONNECT_CALLBACK_H_

#include <atomic>

#include "base/time/time.h"
#include "core/core/core_callback_param.h"
#include "extension/callback/weak_callback.h"
#include "extension/memory/singleton.h"
#include "extension/timer/timer.h"

namespace yub {

// After a link loss: checks the network every period and starts a relogin
// once it is back. Started and stopped on the core thread; the tick count is
// also read by a manual relogin on the host's thread.
class TriggerForCheckNetwork : public nbase::SupportWeakCallback,
                               public nbase::Singleton<TriggerForCheckNetwork, true> {
 public:
  ~TriggerForCheckNetwork() override = default;
  void Start(base::TimeDelta period);
  void Stop();
  bool IsRunning() const { return running_; }
  int tick_count() const { return tick_count_; }
  void OnCheckNetworkTimeout();

 private:
  nbase::RepeatingTimer timer_;
  std::atomic<bool> running_{false};
  std::atomic<bool> checking_{false};
  std::atomic<int> tick_count_{0};
  int check_time_ = 0;  // dead checks in a row; core thread only
};

// Whether the network counts as alive: the timing settings' probe when a
// test set one, else the network-change notifier and the platform's
// reachability together.
bool IsNetworkAliveForRelogin();

// The core's disconnect callback (core thread).
void DisconnectCallback(base::core::IAsynCallbackParam* param);
void DelayNotifyDisConnect();

}  // namespace yub

#endif  // YUB_LIB_LOGIN_DISCONNECT_CALLBACK_H_

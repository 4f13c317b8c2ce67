#ifndef CORE_CORE_LINK_EVENT_CALLBACKS_H_
#define CORE_CORE_LINK_EVENT_CALLBACKS_H_

#include <functional>
#include <mutex>

#include "core/core/core_callback.h"

namespace base {
namespace core {

// The functions an SDK has its core call on its link's events: connected (or
// not), disconnected, and heart pings that went unanswered. Set from any
// thread; read as one copy of all three, so none is called under the lock and
// an event that calls two of them calls two that were set together.
class LinkEventCallbacks {
 public:
  using Callback = std::function<void(IAsynCallbackParam*)>;
  struct Copy {
    Callback connect;
    Callback disconnect;
    Callback ping_timeout;
  };

  void set_connect(const Callback& callback);
  void set_disconnect(const Callback& callback);
  void set_ping_timeout(const Callback& callback);
  Copy Get();

 private:
  std::mutex lock_;
  Copy callbacks_;
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_LINK_EVENT_CALLBACKS_H_

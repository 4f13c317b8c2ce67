#ifndef CORE_CORE_CORE_CALLBACK_PARAM_H_
#define CORE_CORE_CORE_CALLBACK_PARAM_H_

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "core/core/result_code.h"
#include "zorvane_export.h"

namespace base {
namespace core {

class IYubCore;

// Base of every parameter object handed to a callback of the core or of the SDK
// libraries. Objects a callback receives by pointer from the core live on the
// caller's stack for the length of the call; heap objects end with Release().
class ZORVANE_EXPORT IAsynCallbackParam {
 public:
  virtual void Release() { delete this; }
  virtual ~IAsynCallbackParam() = default;
};

// Parameter of the disconnect callback.
class ZORVANE_EXPORT IAsyncCoreCallbackParam : public IAsynCallbackParam {
 public:
  IAsyncCoreCallbackParam() = default;
  explicit IAsyncCoreCallbackParam(std::weak_ptr<IYubCore> core_in) : core(std::move(core_in)) {}

  std::weak_ptr<IYubCore> core;
};

// Parameter of the connect callback.
class ZORVANE_EXPORT ConnectLinkCoreCallbackParam : public IAsyncCoreCallbackParam {
 public:
  ConnectLinkCoreCallbackParam(std::weak_ptr<IYubCore> core_in, bool connected_in)
      : IAsyncCoreCallbackParam(std::move(core_in)), connected(connected_in) {}

  bool connected = false;
};

// Parameter of the ping-timeout callback.
class ZORVANE_EXPORT SendPingTimeOutCoreCallbackParam : public IAsyncCoreCallbackParam {
 public:
  SendPingTimeOutCoreCallbackParam(std::weak_ptr<IYubCore> core_in, std::string host_in,
                                   uint32_t port_in, uint32_t max_count_in, uint32_t count_in)
      : IAsyncCoreCallbackParam(std::move(core_in)),
        host(std::move(host_in)),
        port(port_in),
        max_count(max_count_in),
        count(count_in) {}

  std::string host;
  uint32_t port = 0;
  uint32_t max_count = 0;
  uint32_t count = 0;
};

// Parameter of the resend queue's report of requests whose tries ran out
// (408), or that a logout ended (its code).
class ZORVANE_EXPORT ResendTimeoutCoreCallbackParam : public IAsyncCoreCallbackParam {
 public:
  ResendTimeoutCoreCallbackParam(std::weak_ptr<IYubCore> core_in, std::list<uint16_t> serials_in,
                                 int32_t code_in = ResultTimeout)
      : IAsyncCoreCallbackParam(std::move(core_in)), serials(std::move(serials_in)), code(code_in) {}

  std::list<uint16_t> serials;  // ascending
  int32_t code;
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_CORE_CALLBACK_PARAM_H_

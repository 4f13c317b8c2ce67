#ifndef YUB_SERVICE_SERVICE_HOOKS_H_
#define YUB_SERVICE_SERVICE_HOOKS_H_

#include <cstdint>
#include <string>

#include "core/core/service_id.h"

namespace yub {
namespace service {

// What core 0's own callbacks ask of two pre-login services. The services
// implement these beside base::core::IService; the core callbacks find them by
// service id and reach them through these interfaces, so neither side needs
// the other's headers.

// The address-discovery service.
class IAddressDiscoveryHooks {
 public:
  static constexpr unsigned short kServiceId = base::core::SVID_YUB_LBS;
  // Moves the host chooser to its next address; host_type 0: link hosts.
  virtual void AddSwitchCount(int host_type) = 0;
  // Takes the addresses of a private-server setting that was just read.
  virtual void InitHosts() = 0;

 protected:
  ~IAddressDiscoveryHooks() = default;
};

// The auth service: link events of core 0, moved by it to the core thread.
class IAuthLinkEvents {
 public:
  static constexpr unsigned short kServiceId = base::core::SVID_YUB_AUTH;
  virtual void Invoke_LoginAfterConnected(bool connected) = 0;
  virtual void Invoke_HeartPingTimeout(const std::string& host, uint32_t port, uint32_t max_count,
                                       uint32_t count) = 0;

 protected:
  ~IAuthLinkEvents() = default;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_HOOKS_H_


// A core's service held by a caller off the core's thread for as long as it
// uses it, where a bare pointer is good only until the next logout.
#ifndef CORE_CORE_HELD_SERVICE_H_
#define CORE_CORE_HELD_SERVICE_H_

#include <memory>
#include <typeinfo>
#include <utility>

#include "core/core/service_life.h"
#include "core/core/service_of.h"
#include "core/core/yub_core.h"

namespace base {
namespace core {

// A service and its held life: the core does not release the service under
// its holder when a logout or the clean-up takes it down meanwhile (the last
// holder does). Empty when there was no such service to hold.
template <typename Service>
class HeldService {
 public:
  HeldService() = default;
  HeldService(std::shared_ptr<const ServiceLife> life, Service* service)
      : life_(std::move(life)), service_(service) {}

  explicit operator bool() const { return service_ != nullptr; }
  Service* operator->() const { return service_; }
  Service* get() const { return service_; }

 private:
  std::shared_ptr<const ServiceLife> life_;
  Service* service_ = nullptr;
};

// The service registered on `core` under `service_id` as a `Service`, held;
// empty as ServiceOf finds none, and when the core took it down. Any thread.
template <typename Service>
HeldService<Service> HoldServiceOf(IYubCore* core, unsigned short service_id) {
  std::shared_ptr<const ServiceLife> life = core ? core->HoldService(service_id) : nullptr;
  if (!life || life->ended())
    return HeldService<Service>();
  auto* typed = dynamic_cast<Service*>(life->service());
  if (!typed) {
    ServiceOfWrongType(service_id, typeid(Service).name());
    return HeldService<Service>();
  }
  return HeldService<Service>(std::move(life), typed);
}

template <typename Service>
HeldService<Service> HoldServiceOf(const std::shared_ptr<IYubCore>& core, unsigned short service_id) {
  return HoldServiceOf<Service>(core.get(), service_id);
}

template <typename Service>
HeldService<Service> HoldServiceOf(IYubCore* core) {
  return HoldServiceOf<Service>(core, Service::kServiceId);
}

template <typename Service>
HeldService<Service> HoldServiceOf(const std::shared_ptr<IYubCore>& core) {
  return HoldServiceOf<Service>(core.get(), Service::kServiceId);
}

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_HELD_SERVICE_H_

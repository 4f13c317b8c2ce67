// A core's service as the type its caller works with, looked up in one
// checked place instead of a lookup and a cast at every call.
#ifndef CORE_CORE_SERVICE_OF_H_
#define CORE_CORE_SERVICE_OF_H_

#include <memory>
#include <typeinfo>

#include "core/core/service.h"
#include "core/core/yub_core.h"
#include "zorvane_export.h"

namespace base {
namespace core {

// Logs, once per id and type, that the service registered under `service_id`
// is not a `wanted`. The lookup then answers as for a missing service, which
// every caller handles: tests register recording stand-ins under the ids of
// real services on purpose, and the library must go on around them.
ZORVANE_EXPORT void ServiceOfWrongType(unsigned short service_id, const char* wanted);

// The service registered on `core` under `service_id`, as a `Service`. Null
// when there is no core or no such service: that is an ordinary state (before
// a login, after a logout, while a room leaves), which each caller answers in
// its own words, so it is not logged here. A service of another type gives
// null too (see ServiceOfWrongType). Any thread; the pointer is good while
// the core keeps the service, which for callers off the core thread is only
// until the next logout.
template <typename Service>
Service* ServiceOf(IYubCore* core, unsigned short service_id) {
  IService* found = core ? core->GetService(service_id) : nullptr;
  if (!found)
    return nullptr;
  auto* typed = dynamic_cast<Service*>(found);
  if (!typed)
    ServiceOfWrongType(service_id, typeid(Service).name());
  return typed;
}

template <typename Service>
Service* ServiceOf(const std::shared_ptr<IYubCore>& core, unsigned short service_id) {
  return ServiceOf<Service>(core.get(), service_id);
}

// The same for a service type that names its one id (`kServiceId`).
template <typename Service>
Service* ServiceOf(IYubCore* core) {
  return ServiceOf<Service>(core, Service::kServiceId);
}

template <typename Service>
Service* ServiceOf(const std::shared_ptr<IYubCore>& core) {
  return ServiceOf<Service>(core.get(), Service::kServiceId);
}

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_SERVICE_OF_H_

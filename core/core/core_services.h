#ifndef CORE_CORE_CORE_SERVICES_H_
#define CORE_CORE_CORE_SERVICES_H_

#include <map>
#include <memory>
#include <mutex>

#include "core/core/service.h"
#include "core/core/service_life.h"

namespace base {
namespace core {

class ILinkService;

// The services registered on one core, by id, with the core's hold on each
// one's life (ServiceLife), and which of them is the link service. Only the
// table: loading and unloading a service is its core's. Every method may be
// called from any thread.
class CoreServices {
 public:
  CoreServices() = default;
  CoreServices(const CoreServices&) = delete;
  CoreServices& operator=(const CoreServices&) = delete;

  // Adds `service` under its id; false when the id is taken.
  [[nodiscard]] bool Add(IService* service);
  // Takes `service` out when it is the one under its id, and answers its life
  // (null when it was not there), which the caller ends, or drops to release
  // the service itself.
  [[nodiscard]] std::shared_ptr<ServiceLife> Remove(IService* service);
  IService* Get(unsigned short service_id);
  // The life of the service that serves under `service_id` now (null when
  // none does): the core holds it while it hands that service a frame, so a
  // logout on another thread that takes the service down meanwhile releases
  // it only once the frame was handled.
  std::shared_ptr<const ServiceLife> HoldServing(unsigned short service_id);
  // The life of the service under `service_id`, or of the one taken down
  // under it while a request still holds that; null when there is neither.
  std::shared_ptr<const ServiceLife> Hold(unsigned short service_id);

  // Takes the service with the lowest id out of the table, with its life
  // (which stays held until LetGoOfTakenDown, so that a request asked for
  // with it meanwhile can still hold it); null when none is left.
  IService* TakeFirst(unsigned short* service_id, std::shared_ptr<ServiceLife>* life);
  // Lets go of the lives of the services taken out: each is released now, or
  // by the last request that holds it.
  void LetGoOfTakenDown();

  ILinkService* link();
  void set_link(ILinkService* link);
  // The link service, which the table no longer names.
  ILinkService* TakeLink();

 private:
  std::mutex lock_;
  std::map<unsigned short, IService*> services_;
  std::map<unsigned short, std::shared_ptr<ServiceLife>> lives_;
  std::map<unsigned short, std::weak_ptr<ServiceLife>> taken_down_;
  ILinkService* link_ = nullptr;
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_CORE_SERVICES_H_

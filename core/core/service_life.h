#ifndef CORE_CORE_SERVICE_LIFE_H_
#define CORE_CORE_SERVICE_LIFE_H_

// A registered service's life on its core, as the requests it still owes an
// answer see it. The core takes its services down at a logout and at its
// clean-up; a request already on its way then (posted to the core thread,
// waiting for its answer, or refused with the refusal still to come) holds
// the life of the service that answers it, so that service is released only
// after the last such request heard its answer: the code that ended the
// service when nothing else answered it first.

#include <atomic>
#include <cstdint>

#include "zorvane_export.h"

namespace base {
namespace core {

class IService;

class ZORVANE_EXPORT ServiceLife {
 public:
  explicit ServiceLife(IService* service) : service_(service) {}
  // Releases the service when its core took it down (End); a service its
  // owner took back from the core (UnRegisterService) is the owner's.
  ~ServiceLife();
  ServiceLife(const ServiceLife&) = delete;
  ServiceLife& operator=(const ServiceLife&) = delete;

  // 0 while the service serves; once its core took it down, the code the
  // requests it still owes are answered with. Any thread.
  int32_t ended() const { return ended_.load(std::memory_order_acquire); }

  // The service this life keeps; valid while the life is held.
  IService* service() const { return service_; }

  // The core took the service down with `code` (non-zero): the last holder
  // of this life releases it.
  void End(int32_t code);

 private:
  IService* const service_;
  std::atomic<int32_t> ended_{0};
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_SERVICE_LIFE_H_

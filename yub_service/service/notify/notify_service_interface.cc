/*
 * Looks the notify service up through the core on each call and caches no pointer here.
 */
#include "yub_service/service/notify/notify_service_interface.h"

#include "core/core/service_of.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

INotifyService* GetNotifyService() {
  return base::core::ServiceOf<INotifyService>(IYubCore_Get());
}

}  // namespace service
}  // namespace yub

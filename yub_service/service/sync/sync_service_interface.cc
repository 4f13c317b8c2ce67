/*
 * Looks up the sync service registered on the core that IYubCore_Get() returns by default.
 */
#include "yub_service/service/sync/sync_service_interface.h"

#include "core/core/service_of.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

ISyncService* GetSyncService() {
  return base::core::ServiceOf<ISyncService>(IYubCore_Get());
}

}  // namespace service
}  // namespace yub

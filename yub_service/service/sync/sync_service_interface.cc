#include "yub_service/service/sync/sync_service_interface.h"

#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

ISyncService* GetSyncService() {
  return dynamic_cast<ISyncService*>(GetServiceFromCore(base::core::SVID_YUB_SYNC));
}

}  // namespace service
}  // namespace yub

#include "yub_service/service/notify/notify_service_interface.h"

#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

INotifyService* GetNotifyService() {
  return dynamic_cast<INotifyService*>(GetServiceFromCore(base::core::SVID_YUB_NOTIFY));
}

}  // namespace service
}  // namespace yub

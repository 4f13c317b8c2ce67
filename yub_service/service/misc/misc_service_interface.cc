#include "yub_service/service/misc/misc_service_interface.h"

#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

IMiscService* GetMiscService() {
  return dynamic_cast<IMiscService*>(GetServiceFromCore(base::core::SVID_YUB_MISC));
}

void ReportDiskFullToMiscService() {
  if (auto* misc = GetMiscService())
    misc->Invoke_ReportExcetion(kSDKExceptionDiskFull, std::string());
}

}  // namespace service
}  // namespace yub

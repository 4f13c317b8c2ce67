/*
 * Looks the misc service up afresh on each call instead of keeping a pointer, so the disk-full
 * report tests for null first.
 */
#include "yub_service/service/misc/misc_service_interface.h"

#include "core/core/service_of.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

IMiscService* GetMiscService() {
  return base::core::ServiceOf<IMiscService>(IYubCore_Get());
}

void ReportDiskFullToMiscService() {
  if (auto* misc = GetMiscService())
    misc->Invoke_ReportExcetion(kSDKExceptionDiskFull, std::string());
}

}  // namespace service
}  // namespace yub

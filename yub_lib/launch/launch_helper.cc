/*
 * Forwards core creation, with the resend timings, and teardown to the core's own functions, and
 * reloads the pre-login services.
 */
#include "yub_lib/launch/launch_helper.h"

#include "extension/log/log.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_lib/yub_center/yub_center.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

bool LaunchHelper::IYubCore_Create() {
  return static_cast<bool>(service::IYubCore_Create(Timing().resend_after, Timing().resend_scan));
}

bool LaunchHelper::IYubCore_Close(unsigned int /*core_id*/) {
  // The id is ignored, and the result is true in any case.
  service::IYubCore_Destroy();
  return true;
}

void LaunchHelper::LoadPreLoginServices() {
  if (auto core = service::IYubCore_Get()) {
    // A core still logged in is only logged; the loading goes on.
    if (core->GetLoginStatus() == base::core::kLoginStatusLogined)
      YLOG_ERR("core is login, but need to close");
  }
  YubCenter::LoadPreLoginServices();
}

}  // namespace yub

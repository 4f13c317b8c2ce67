#include "yub_service/service/team/team_service_interface.h"

#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

ITeamService* GetTeamService() {
  return dynamic_cast<ITeamService*>(GetServiceFromCore(base::core::SVID_YUB_TEAM));
}

}  // namespace service
}  // namespace yub

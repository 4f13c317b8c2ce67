/*
 * Finds the team service on the core that IYubCore_Get() returns, looked up by its interface type.
 */
#include "yub_service/service/team/team_service_interface.h"

#include "core/core/service_of.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

ITeamService* GetTeamService() {
  return base::core::ServiceOf<ITeamService>(IYubCore_Get());
}

}  // namespace service
}  // namespace yub

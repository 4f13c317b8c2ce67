// The team family: each function is one row of the C adaptor around one
// TeamManager operation.
#include "yub_sdk/yub_team.h"

#include <cstdint>
#include <string>

#include "c_sdk/yub/api/yub_api_adaptor.h"
#include "yub_lib/team/team_manager.h"

extern "C" {

void yub_team_reg_team_event_cb(const char*, yub_team_event_cb_func cb, const void* user_data) {
  YUB_API_LOG("[api]team.reg team event cb");
  // Registered events reach the host without a delivery line.
  yub::TeamManager::GetInstance()->RegisterTeamEventCallback(
      yub::capi::BindNotice<int32_t, int32_t, const std::string&, const std::string&, const std::string&>(
          nullptr, cb, user_data));
}

}  // extern "C"

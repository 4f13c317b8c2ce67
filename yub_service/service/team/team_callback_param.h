// The result objects of team operations and team events: built by their
// raiser on its stack and handed by pointer for one synchronous call; the
// receiver copies what it keeps. Plain data; any thread.
#ifndef YUB_SERVICE_SERVICE_TEAM_TEAM_CALLBACK_PARAM_H_
#define YUB_SERVICE_SERVICE_TEAM_TEAM_CALLBACK_PARAM_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/core/core_callback_param.h"

namespace yub {
namespace service {

// What a team event or a team result is about. Only the ids the library
// raises so far are named here; the rest come with the team operations.
enum NotificationId : int32_t {
  // Unread counts of team messages that asked for read receipts.
  kNotificationIdTeamMsgAck = 2010,
};

// A caller's own result function of one team operation: (result code,
// notification id, team id, result JSON, extension text).
using TeamEventResultCallback =
    std::function<void(int32_t, int32_t, const std::unique_ptr<std::string>&, const std::unique_ptr<std::string>&,
                       const std::unique_ptr<std::string>&)>;

class TeamOperateParam : public base::core::IAsynCallbackParam {
 public:
  int32_t code = 0;
  std::string tid;
  // Empty for events nobody asked for: those go to the host's registered
  // team-event callback.
  TeamEventResultCallback callback;
};

// A team event: its id and the result JSON text {"data": ..., "id": ...}.
class TeamEventParam : public TeamOperateParam {
 public:
  NotificationId notification_id{};
  std::string result;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_TEAM_TEAM_CALLBACK_PARAM_H_

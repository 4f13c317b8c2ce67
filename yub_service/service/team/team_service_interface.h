// What the talk service asks of the team service (service 8). The team
// service itself is not part of the library yet: until it is registered on
// core 0, GetTeamService() answers null and the talk service skips the team
// steps of its roads.
#ifndef YUB_SERVICE_SERVICE_TEAM_TEAM_SERVICE_INTERFACE_H_
#define YUB_SERVICE_SERVICE_TEAM_TEAM_SERVICE_INTERFACE_H_

#include "core/core/property.h"
#include "core/core/service.h"
#include "core/core/service_id.h"

namespace yub {
namespace service {

// Runs on the core thread, as every caller below does.
class ITeamService : public base::core::IService {
 public:
  ITeamService() : base::core::IService(base::core::SVID_YUB_TEAM) {}

  // Applies a team notification message (message type 5) to the team data.
  // The message is changed in place (its attachment is rewritten for the
  // host), so the caller hands on the changed copy. `skip_team_info` set:
  // the notification's team information is not saved.
  virtual void InvokeReceiveTeamNotification(base::core::Property& msg, bool skip_team_info) = 0;
};

// The team service of core 0, or null while none is registered. Any thread;
// do not keep the pointer.
ITeamService* GetTeamService();

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_TEAM_TEAM_SERVICE_INTERFACE_H_

// The host's side of teams. Built so far: the one road by which team events
// reach the host's registered team-event callback. An event runs on the
// thread that raises it (the core thread for events of received messages and
// send acks); the registration runs on the host's thread, also before
// initialisation.
#ifndef YUB_LIB_TEAM_TEAM_MANAGER_H_
#define YUB_LIB_TEAM_TEAM_MANAGER_H_

#include <cstdint>
#include <functional>
#include <string>

#include "core/core/core_callback_param.h"
#include "extension/memory/singleton.h"
#include "yub_service/callback_slot.h"
#include "yub_service/service/team/team_callback_param.h"

namespace yub {

class TeamManager : public nbase::Singleton<TeamManager, true> {
 public:
  // (result code, notification id, team id, result JSON, extension text);
  // bound by the C layer around the host's (callback, user_data) pair.
  using EventCallback =
      std::function<void(int32_t, int32_t, const std::string&, const std::string&, const std::string&)>;

  ~TeamManager() override = default;

  // Replaces the registered team-event callback; an empty function switches
  // team events off.
  void RegisterTeamEventCallback(EventCallback callback) { team_event_cb_.Set(std::move(callback)); }

  // Delivers one team result: to `callback` when it is set (the caller's own
  // function), else to the registered team-event callback, else only a log
  // line. Any thread.
  void RunTeamEventCb(int32_t code, int32_t notification_id, const std::string& tid, const std::string& result,
                      const std::string& json_ext, const service::TeamEventResultCallback& callback);
  // A team event nobody asked for (`param` is a service::TeamEventParam): it
  // always goes to the registered team-event callback, with an empty
  // extension text.
  void InvokeTeamEventCb(base::core::IAsynCallbackParam* param);

 private:
  CallbackSlot<int32_t, int32_t, const std::string&, const std::string&, const std::string&> team_event_cb_;
};

}  // namespace yub

#endif  // YUB_LIB_TEAM_TEAM_MANAGER_H_

// The host's side of teams: the one road by which team events reach the
// host's registered team-event callback, and the operations that send a
// team command and report its reply. An event runs on the thread that raises
// it (the core thread for events of received messages and send acks); the
// registration runs on the host's thread, also before initialisation.
// Operations run on the caller's thread and only hand off to the team
// service; their replies are reported on the core thread (2). The super-team
// manager is the same road over service 21 (a TeamKind of its own).
#ifndef YUB_LIB_TEAM_TEAM_MANAGER_H_
#define YUB_LIB_TEAM_TEAM_MANAGER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <string>

#include <json/value.h>

#include "core/core/core_callback_param.h"
#include "core/core/held_service.h"
#include "extension/callback/weak_callback.h"
#include "extension/memory/singleton.h"
#include "yub_lib/team/team_kind.h"
#include "yub_service/callback_slot.h"
#include "yub_service/service/team/team_callback_param.h"
#include "yub_service/service/team/team_service_interface.h"

namespace yub {

class TeamManager : public nbase::Singleton<TeamManager, true>, public nbase::SupportWeakCallback {
 public:
  // (result code, notification id, team id, result JSON, extension text);
  // bound by the C layer around the host's (callback, user_data) pair.
  using EventCallback =
      std::function<void(int32_t, int32_t, const std::string&, const std::string&, const std::string&)>;

  TeamManager() : TeamManager(PlainTeams()) {}
  ~TeamManager() override = default;

  const TeamKind& kind() const { return kind_; }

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

  // ---- operations that send a team command (team_manager_ops.cc) ----
  // Each answers `callback` exactly once: 10414 for JSON input it cannot
  // use (or, for a super team, a text longer than a frame body carries:
  // invitation 401, application 4000, reasons 4001 and 4002 with the data
  // "reason"), 414 for an empty team id or account, 20001 without a team
  // service (not logged in), else the reply's code (200, a server code,
  // 408). The result JSON is {"data": ..., "id": the operation's
  // notification id}.
  using OperationCallback = service::TeamEventResultCallback;
  void InvokeCreateTeam(const std::string& team_info_json, const std::string& ids_json,
                        const std::string& postscript, const OperationCallback& callback);
  void InvokeInviteUser(const std::string& tid, const std::string& ids_json, const std::string& postscript,
                        const std::string& attachment, const OperationCallback& callback);
  void InvokeKickUser(const std::string& tid, const std::string& ids_json, const OperationCallback& callback);
  void InvokeLeaveTeam(const std::string& tid, const OperationCallback& callback);
  void InvokeUpdateTeamInfo(const std::string& tid, const std::string& team_info_json,
                            const OperationCallback& callback);
  void InvokeDismissTeam(const std::string& tid, const OperationCallback& callback);
  void InvokeTeamJoinApply(const std::string& tid, const std::string& reason, const OperationCallback& callback);
  void InvokePassTeamApply(const std::string& tid, const std::string& applicant, const OperationCallback& callback);
  void InvokeRejectTeamApply(const std::string& tid, const std::string& applicant, const std::string& reason,
                             const OperationCallback& callback);
  void InvokeAddTeamManagers(const std::string& tid, const std::string& ids_json, const OperationCallback& callback);
  void InvokeRemoveTeamManagers(const std::string& tid, const std::string& ids_json,
                                const OperationCallback& callback);
  void InvokeTransferTeam(const std::string& tid, const std::string& new_owner, bool leave,
                          const OperationCallback& callback);
  void InvokeUpdateMyProperty(const std::string& member_json, const OperationCallback& callback);
  void InvokeUpdateOthersNick(const std::string& member_json, const OperationCallback& callback);
  void InvokeAcceptTeamInvitation(const std::string& tid, const std::string& invitor,
                                  const OperationCallback& callback);
  void InvokeRejectTeamInvitation(const std::string& tid, const std::string& invitor, const std::string& reason,
                                  const OperationCallback& callback);
  void InvokeMuteMember(const std::string& tid, const std::string& accid, int32_t mute,
                        const OperationCallback& callback);
  void InvokeMute(const std::string& tid, int32_t mute_type, const OperationCallback& callback);
  void InvokeGetTeamInfo(const std::string& tid, const OperationCallback& callback);
  // Answers (code, number of muted members, tid, styled JSON array of their
  // member records, extension text) instead of a team event.
  void InvokeGetMuteList(const std::string& tid, const OperationCallback& callback);

 protected:
  explicit TeamManager(const TeamKind& kind) : kind_(kind) {}

 private:
  // The reply handler of an operation reported as team event `id`, its
  // "data" made by `data` from the service's answer; bound to the manager's
  // weak flag. Defined in team_manager_ops.cc.
  template <typename Param>
  service::ReplyCallback Reply(service::NotificationId id, Json::Value (*data)(const Param&));
  // An answer given without a request: the code, the operation's id and
  // `data` (null unless the input was parsed).
  void Refuse(int32_t code, service::NotificationId id, const std::string& tid, const Json::Value& data,
              const std::string& json_ext, const OperationCallback& callback);
  // The team service, held, or empty after answering 20001 as event `id`.
  base::core::HeldService<service::ITeamService> ServiceOrRefuse(service::NotificationId id, const std::string& tid,
                                                                 const OperationCallback& callback);
  // False after answering 414 when a required text is empty.
  bool Present(const std::string& text, service::NotificationId id, const std::string& tid,
               const OperationCallback& callback);
  // False after answering 10414 as event `id` with `data` when a kind that
  // limits texts is given `length` bytes more than a frame body carries.
  bool Fits(size_t length, service::NotificationId id, const std::string& tid, const Json::Value& data,
            const OperationCallback& callback);
  // Kick, add and remove managers: an account list sent by `send`.
  using AccountsSender = void (service::ITeamService::*)(const std::string&, const std::list<std::string>&,
                                                         const service::ReplyCallback&,
                                                         const service::TeamEventResultCallback&);
  void InvokeAccountsOperation(const std::string& tid, const std::string& ids_json, service::NotificationId id,
                               AccountsSender send, const OperationCallback& callback);
  void CallbackGetMuteList(base::core::IAsynCallbackParam* param);

  const TeamKind& kind_;
  CallbackSlot<int32_t, int32_t, const std::string&, const std::string&, const std::string&> team_event_cb_;
};

}  // namespace yub

#endif  // YUB_LIB_TEAM_TEAM_MANAGER_H_

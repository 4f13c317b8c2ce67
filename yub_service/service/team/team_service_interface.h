// What the team manager and the talk service ask of the team service
// (service 8). Until one is registered on core 0 (after login),
// GetTeamService() answers null and callers skip the team steps.
#ifndef YUB_SERVICE_SERVICE_TEAM_TEAM_SERVICE_INTERFACE_H_
#define YUB_SERVICE_SERVICE_TEAM_TEAM_SERVICE_INTERFACE_H_

#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "core/core/property.h"
#include "core/core/service.h"
#include "core/core/service_id.h"
#include "yub_service/request/command.h"
#include "yub_service/service/team/team_callback_param.h"
#include "yub_service/service/team/team_protocol.h"

namespace yub {
namespace service {

// Invoke_ methods may be called from any thread (the answer comes on the core
// thread through `reply`); the local queries run on the team thread (108) in
// database mode and on the core thread in document mode; the rest on the
// core thread.
class ITeamService : public base::core::IService {
 public:
  static constexpr unsigned short kServiceId = base::core::SVID_YUB_TEAM;
  ITeamService() : base::core::IService(base::core::SVID_YUB_TEAM) {}
  // The super-team service (21) is a team service of its own id.
  explicit ITeamService(uint16_t sid) : base::core::IService(sid) {}

  // True while the team data lives in team.db, false for an account whose
  // saved document already held it.
  virtual bool IsUseDB() = 0;

  virtual void Invoke_CreateTeam(const base::core::Property& info, const std::list<std::string>& accids,
                                 const std::string& postscript, const ReplyCallback& reply,
                                 const TeamEventResultCallback& callback) = 0;
  virtual void Invoke_InviteUser(const std::string& tid, const std::list<std::string>& accids,
                                 const std::string& invitation, const std::string& attachment,
                                 const ReplyCallback& reply, const TeamEventResultCallback& callback) = 0;
  virtual void Invoke_KickUser(const std::string& tid, const std::list<std::string>& accids,
                               const ReplyCallback& reply, const TeamEventResultCallback& callback) = 0;
  virtual void Invoke_LeaveTeam(const std::string& tid, const ReplyCallback& reply,
                                const TeamEventResultCallback& callback) = 0;
  virtual void Invoke_DismissTeam(const std::string& tid, const ReplyCallback& reply,
                                  const TeamEventResultCallback& callback) = 0;
  virtual void Invoke_UpdateTeamInfo(const base::core::Property& info, const ReplyCallback& reply,
                                     const TeamEventResultCallback& callback) = 0;
  virtual void Invoke_GetTeamInfo(const std::string& tid, const ReplyCallback& reply,
                                  const TeamEventResultCallback& callback) = 0;
  virtual void Invoke_BatchGetTeamInfo(uint64_t timetag) = 0;
  virtual void Invoke_GetTeamUserList(const std::string& tid, uint64_t timetag, const GetTeamUserListExParam& ex,
                                      const ReplyCallback& reply, const TeamMemberListCallback& callback) = 0;
  virtual void Invoke_GetTListInvitor(const std::string& tid, const std::list<std::string>& accids,
                                      const TeamInvitorCallback& callback) = 0;
  // Who invited each of `accids` (empty: every member) of a team the account
  // belongs to: from team.db, completed from the server where unknown. 414
  // for an empty team id or a team the account is not a member of.
  virtual void Invoke_QueryMemberInvitorFromDB(const std::string& tid, const std::list<std::string>& accids,
                                               const TeamInvitorCallback& callback) = 0;
  virtual void Invoke_TeamJoinApply(const std::string& tid, const std::string& reason, const ReplyCallback& reply,
                                    const TeamEventResultCallback& callback) = 0;
  virtual void Invoke_PassTeamApply(const std::string& tid, const std::string& applicant,
                                    const ReplyCallback& reply, const TeamEventResultCallback& callback) = 0;
  virtual void Invoke_RejectTeamApply(const std::string& tid, const std::string& applicant,
                                      const std::string& reason, const ReplyCallback& reply,
                                      const TeamEventResultCallback& callback) = 0;
  virtual void Invoke_AddTeamManagers(const std::string& tid, const std::list<std::string>& accids,
                                      const ReplyCallback& reply, const TeamEventResultCallback& callback) = 0;
  virtual void Invoke_RemoveTeamManagers(const std::string& tid, const std::list<std::string>& accids,
                                         const ReplyCallback& reply, const TeamEventResultCallback& callback) = 0;
  virtual void Invoke_TransferTeam(const std::string& tid, const std::string& new_owner, bool leave,
                                   const ReplyCallback& reply, const TeamEventResultCallback& callback) = 0;
  virtual void Invoke_UpdateTeamList(const base::core::Property& member, const ReplyCallback& reply,
                                     const TeamEventResultCallback& callback) = 0;
  virtual void Invoke_UpdateTeamOtherNick(const base::core::Property& member, const ReplyCallback& reply,
                                          const TeamEventResultCallback& callback) = 0;
  virtual void Invoke_AcceptTeamInvitation(const std::string& tid, const std::string& invitor,
                                           const ReplyCallback& reply, const TeamEventResultCallback& callback) = 0;
  virtual void Invoke_RejectTeamInvitation(const std::string& tid, const std::string& invitor,
                                           const std::string& reason, const ReplyCallback& reply,
                                           const TeamEventResultCallback& callback) = 0;
  virtual void Invoke_MuteMember(const std::string& tid, const std::string& accid, int32_t mute,
                                 const ReplyCallback& reply, const TeamEventResultCallback& callback) = 0;
  virtual void Invoke_GetMuteList(const std::string& tid, const ReplyCallback& reply,
                                  const TeamEventResultCallback& callback) = 0;
  virtual void Invoke_Mute(const std::string& tid, int32_t mute_type, const ReplyCallback& reply,
                           const TeamEventResultCallback& callback) = 0;
  virtual void Invoke_TeamMsgAck(const std::string& tid, const std::list<base::core::Property>& keys,
                                 const std::map<std::string, std::string>& msg_ids, const ReplyCallback& reply,
                                 const TeamEventResultCallback& callback) = 0;
  virtual void Invoke_TeamMsgQueryAckCount(const std::list<base::core::Property>& keys,
                                           const std::map<std::string, std::string>& msg_ids,
                                           const ReplyCallback& reply, const TeamEventResultCallback& callback) = 0;
  virtual void Invoke_TeamMsgQueryAckInfo(const std::string& tid, const base::core::Property& key,
                                          const ReplyCallback& reply, const TeamEventResultCallback& callback) = 0;

  // Team events nobody asked for and pushed read receipts.
  virtual void RegisterTeamEventCb(const ReplyCallback& callback) = 0;
  virtual void RegisterTeamMsgAckCb(const ReplyCallback& callback) = 0;

  // ---- local data ----
  virtual uint32_t GetAllMyTeams(std::list<std::string>& tids) = 0;
  virtual uint32_t GetAllMyTeamsInfo(std::list<base::core::Property>& teams, bool with_left, bool with_invalid) = 0;
  virtual uint32_t GetTeamsInfoByKeyword(const std::string& keyword, int32_t query_type,
                                         std::list<base::core::Property>& teams) = 0;
  virtual uint32_t GetMyAllMemberInfos(std::list<base::core::Property>& members) = 0;
  virtual uint32_t GetTeamUsers(const std::string& tid, std::list<std::string>& accids, bool include_invalid) = 0;
  virtual uint32_t GetTeamUserInfos(const std::string& tid, std::list<base::core::Property>& members,
                                    bool include_invalid) = 0;
  virtual bool GetTeamUserInfo(const std::string& tid, const std::string& accid, base::core::Property& member) = 0;
  virtual bool GetTeamInfo(const std::string& tid, base::core::Property& team) = 0;
  virtual uint64_t GetTimetagForTeamUserList(const std::string& tid, bool local) = 0;
  virtual void SetTimetagForTeamUserList(const std::string& tid, uint64_t timetag, bool local) = 0;
  virtual void SetTimetagForTeamUserLists(const std::map<std::string, uint64_t>& timetags, bool local) = 0;
  virtual void SaveUserData(const std::string& tid, const std::string& accid, const base::core::Property& member) = 0;

  // A team event raised by another part of the library (a member record
  // changed by a system message); runs the registered callback at once.
  virtual void InvokeRaiseTeamEvent(int32_t code, NotificationId id, const std::string& tid,
                                    const std::string& result_json) = 0;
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

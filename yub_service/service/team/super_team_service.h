// Service 21 of core 0: super teams. A team service (team_service.h) of its
// own id, command ids and file super_team.db, whose operations, answers and
// notifications it shares where the protocol is the same; here is what is
// its own: the bodies that differ, the member lists that come in frames 113,
// the sync of the account's super teams, session read acknowledgements, and
// the system messages, recalls and custom messages of super teams.
// Invoke_ methods may be called from any thread; answers, pushes, syncs and
// every callback run on the core thread; store writes run on the team thread
// (108) in posting order.
#ifndef YUB_SERVICE_SERVICE_TEAM_SUPER_TEAM_SERVICE_H_
#define YUB_SERVICE_SERVICE_TEAM_SUPER_TEAM_SERVICE_H_

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "base/time/time.h"
#include "core/core/service_id.h"
#include "yub_service/callback_slot.h"
#include "yub_service/service/talk/talk_protocol.h"
#include "yub_service/service/talk/talk_receipt_service.h"
#include "yub_service/service/team/super_team_protocol.h"
#include "yub_service/service/team/team_service.h"

namespace yub {
namespace service {

class SuperTeamService : public TeamService, public IRecallService {
 public:
  static constexpr unsigned short kServiceId = base::core::SVID_YUB_SUPER_TEAM;
  template <typename Request, typename Reply = NoReply>
  using SuperTeamCommand = Command<SuperTeamService, Request, Reply>;

  // The member list ends with a time tag; its members came before it in
  // frames 113.
  struct MemberListEnd {
    void unmarshal(const nbase::Unpack& unpack) { timetag = unpack.pop_uint64(); }
    uint64_t timetag = 0;
  };
  using MemberListRequest = TGetTeamUserListRequestWithExParam<SuperTeamMemberListCallback>;

  static const SuperTeamCommand<InviteSuperUserRequest, InviteSuperUserResponse> kInviteUser;
  static const SuperTeamCommand<LeaveTeamRequest> kLeaveTeam;
  static const SuperTeamCommand<MemberListRequest, MemberListEnd> kGetTeamUserList;
  static const SuperTeamCommand<SuperTeamMuteMemberRequest> kMuteMember;
  static const SuperTeamCommand<SuperTeamMsgAckRequest> kTeamSessionAck;
  static const SuperTeamCommand<RecallMsgRequest> kRecallMsg;

  SuperTeamService();
  ~SuperTeamService() override;

  // The wait between a member list's end and the answer to the host that
  // asked for it (3 s); tests shorten it.
  static void SetMemberListAnswerDelay(base::TimeDelta delay);

  bool OnLoad() override;
  void OnUnLoad() override;
  int OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) override;
  bool OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                        const base::core::CoreCallback& callback) override;
  bool IsNotifyMessageNeedMarkRead(const base::core::NotifyFrame* notify) override;

  // ---- the commands whose bodies differ from the team's ----
  void Invoke_InviteUser(const std::string& tid, const std::list<std::string>& accids, const std::string& postscript,
                         const std::string& attachment, const ReplyCallback& reply,
                         const TeamEventResultCallback& callback) override;
  void Invoke_LeaveTeam(const std::string& tid, const ReplyCallback& reply,
                        const TeamEventResultCallback& callback) override;
  void Invoke_GetTeamUserList(const std::string& tid, uint64_t timetag, const GetTeamUserListExParam& ex,
                              const ReplyCallback& reply, const SuperTeamMemberListCallback& callback) override;
  void Invoke_MuteMember(const std::string& tid, const std::string& accid, int32_t mute, const ReplyCallback& reply,
                         const TeamEventResultCallback& callback) override;
  // Super teams keep no inviters and search no history on the server: these
  // answer 414 at once.
  void Invoke_GetTListInvitor(const std::string& tid, const std::list<std::string>& accids,
                              const TeamInvitorCallback& callback) override;
  void Invoke_QueryMemberInvitorFromDB(const std::string& tid, const std::list<std::string>& accids,
                                       const TeamInvitorCallback& callback) override;
  void Invoke_GetMsgsByKeyword(const std::string& session_id, const QueryMsgsByKeywordOnlineRequestParam& request,
                               const QueryMsglogOnlineReply& reply,
                               const QueryMsglogResultCallback& callback) override;
  void Invoke_TeamMsgAck(const std::string& tid, const std::list<base::core::Property>& keys,
                         const std::map<std::string, std::string>& msg_ids, const ReplyCallback& reply,
                         const TeamEventResultCallback& callback) override;

  // Recalls a message of a super team (the talk manager's recall record); the
  // reply describes the request, as the talk service's does.
  void Invoke_RecallMsg(const base::core::Property& recall, const TalkReplyCallback& reply,
                        const RecallResultCallback& callback) override;
  // The session of `tid` read up to `read_time`; nothing answers it.
  void Invoke_TeamSessionAck(const std::string& tid, uint64_t read_time);
  // A custom system message to a super team (its tag 2); its ack comes as
  // push 16 to the custom-message ack callback with `client_msg_id`. Core
  // thread.
  void Invoke_SendCustomizedMsg(const base::core::Property& msg, const std::string& client_msg_id);

  // ---- local data beyond the team's ----
  uint32_t GetTeamUsersEx(const std::string& tid, std::list<std::string>& accids, uint64_t from_time,
                          const std::string& anchor_accid, int max_count, bool include_invalid);
  uint32_t GetTeamUserInfosEx(const std::string& tid, std::list<base::core::Property>& members,
                              uint64_t from_time, const std::string& anchor_accid, int max_count,
                              bool include_invalid);

  void RegisterReceiveRecallMsgCallback(const ReplyCallback& callback) { recall_cb_.Set(callback); }
  void RegisterSendSysMsgAckCallback(const ReplyCallback& callback) { sys_msg_ack_cb_.Set(callback); }
  void RegisterReceiveSysMsgCallback(const ReplyCallback& callback) { sys_msg_cb_.Set(callback); }
  void RegisterReceiveSessionAckCallback(const ReplyCallback& callback) { session_ack_cb_.Set(callback); }

  // Completes the ack of a custom message: its receiver and client id from
  // the send, the entry then forgotten.
  void RunSendSysMsgAckCallback(SendMsgAckParam& param);

 protected:
  void OwnCommand(uint8_t& cid, int& timeout_s) const override;
  NotificationId NotificationKind(NotificationId id) const override;
  const char* HistorySessionType() const override { return "5"; }
  bool InviteesWaitOn(int32_t code) const override;

 private:
  void OnInviteUserAnswer(CommandAnswer<InviteSuperUserRequest, InviteSuperUserResponse>& answer);
  void OnLeaveAnswer(CommandAnswer<LeaveTeamRequest>& answer);
  void OnGetTeamUserListAnswer(CommandAnswer<MemberListRequest, MemberListEnd>& answer);
  void OnMuteMemberAnswer(CommandAnswer<SuperTeamMuteMemberRequest>& answer);
  void OnTeamSessionAckAnswer(CommandAnswer<SuperTeamMsgAckRequest>& answer);
  void OnRecallMsgAnswer(CommandAnswer<RecallMsgRequest>& answer);

  // ---- pushes (super_team_service_push.cc) ----
  int OnPacket_BatchGetTeamInfo(base::core::LinkFrame& frame, const nbase::Unpack& body);
  int OnPacket_SyncTeamInfos(base::core::LinkFrame& frame, const nbase::Unpack& body);
  int OnPacket_SyncTeamUserList(base::core::LinkFrame& frame, const nbase::Unpack& body);
  int OnPacket_SyncOnlineAckSession(base::core::LinkFrame& frame, const nbase::Unpack& body);
  int OnPacket_ReceiveRecallMsg(base::core::LinkFrame& frame, const nbase::Unpack& body);
  int OnPacket_ReceiveSysMsg(base::core::LinkFrame& frame, const nbase::Unpack& body);
  int OnPacket_SendCustomizedMsgAck(base::core::LinkFrame& frame);

  CallbackSlot<base::core::IAsynCallbackParam*> recall_cb_;
  CallbackSlot<base::core::IAsynCallbackParam*> sys_msg_ack_cb_;
  CallbackSlot<base::core::IAsynCallbackParam*> sys_msg_cb_;
  CallbackSlot<base::core::IAsynCallbackParam*> session_ack_cb_;
  // Custom messages sent and not yet acknowledged: serial -> (receiver,
  // client message id).
  std::recursive_mutex custom_lock_;
  std::map<uint16_t, std::pair<std::string, std::string>> custom_msgs_;
};

// The super-team service of core 0, or null while none is registered. Any
// thread; do not keep the pointer.
SuperTeamService* GetSuperTeamService();

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_TEAM_SUPER_TEAM_SERVICE_H_

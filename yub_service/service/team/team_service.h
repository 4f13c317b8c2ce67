// Service 8 of core 0: the team commands, the team pushes and syncs, the team
// notifications inside messages, and the local team data (team.db, or the
// user's document for an account that already kept its teams there).
// Invoke_ methods may be called from any thread; answers, pushes, syncs and
// every callback run on the core thread; store writes run on the team thread
// (108) in posting order.
#ifndef YUB_SERVICE_SERVICE_TEAM_TEAM_SERVICE_H_
#define YUB_SERVICE_SERVICE_TEAM_TEAM_SERVICE_H_

#include <cstdint>
#include <list>
#include <map>
#include <string>

#include <json/value.h>

#include "extension/callback/weak_callback.h"
#include "yub_service/callback_slot.h"
#include "yub_service/request/command.h"
#include "yub_service/service/talk/history_query_service.h"
#include "yub_service/service/team/team_db_helper.h"
#include "yub_service/service/team/team_protocol.h"
#include "yub_service/service/team/team_service_interface.h"
#include "yub_service/service/team/team_store.h"
#include "yub_service/store_owning_service.h"

namespace yub {
namespace service {

class TeamService : public ITeamService,
                    public IHistoryQueryService,
                    public StoreOwningService,
                    public nbase::SupportWeakCallback {
 public:
  // Data sets of the user's document in document mode.
  static constexpr char kTeamDataSet[] = "tinfo";
  static constexpr char kMemberDataSet[] = "tlist";

  template <typename Request, typename Reply = NoReply>
  using TeamCommand = Command<TeamService, Request, Reply>;

  static const TeamCommand<CreateTeamRequest, CreateTeamResponse> kCreateTeam;
  static const TeamCommand<InviteUserRequest, InviteUserResponse> kInviteUser;
  static const TeamCommand<KickUserRequest, KickUserForbiddenResponse> kKickUser;
  static const TeamCommand<UpdateTeamInfoRequest> kUpdateTeamInfo;
  static const TeamCommand<LeaveTeamRequest, LeaveTeamResponse> kLeaveTeam;
  static const TeamCommand<GetTeamInfoRequest, GetTeamInfoResponse> kGetTeamInfo;
  static const TeamCommand<BatchGetTeamInfoRequest> kBatchGetTeamInfo;
  static const TeamCommand<GetTeamUserListRequest, GetTeamUserListResponse> kGetTeamUserList;
  static const TeamCommand<DismissTeamRequest> kDismissTeam;
  static const TeamCommand<TeamTextsRequest, TeamJoinApplyResponse> kTeamJoinApply;
  static const TeamCommand<TeamTextsRequest> kPassTeamApply;
  static const TeamCommand<TeamTextsRequest> kRejectTeamApply;
  static const TeamCommand<TeamAddManagersRequest> kAddTeamManagers;
  static const TeamCommand<TeamAddManagersRequest> kRemoveTeamManagers;
  static const TeamCommand<TeamTransferRequest> kTransferTeam;
  static const TeamCommand<TeamListUpdateRequest> kUpdateTeamList;
  static const TeamCommand<TeamListUpdateRequest> kUpdateTeamOtherNick;
  static const TeamCommand<TeamTextsRequest, TeamInviteAcceptResponse> kAcceptTeamInvitation;
  static const TeamCommand<TeamTextsRequest> kRejectTeamInvitation;
  static const TeamCommand<TeamRoamingMsgsRequest, TeamRoamingMsgsResponse> kGetRoamingMsgs;
  static const TeamCommand<TeamQueryMsgsByKeywordRequest, TeamQueryMsgsByKeywordResponse> kGetMsgsByKeyword;
  static const TeamCommand<TeamMuteMemberRequest> kMuteMember;
  static const TeamCommand<GetMuteListRequest, GetMuteListResponse> kGetMuteList;
  static const TeamCommand<TeamMsgAckRequest, TeamMsgAckResponse> kTeamMsgAck;
  static const TeamCommand<TeamMsgAckRequest, TeamMsgAckResponse> kTeamMsgQueryAckCount;
  static const TeamCommand<TeamMsgAckInfoRequest, TeamMsgAckInfoResponse> kTeamMsgQueryAckInfo;
  static const TeamCommand<TeamMuteRequest> kMute;
  static const TeamCommand<GetTListInvitorRequest, GetTListInvitorResponse> kGetTListInvitor;

  TeamService();
  ~TeamService() override;

  void Release() override { delete this; }
  bool OnLoad() override;
  void OnUnLoad() override;
  bool OpenStore() override;
  int64_t StoreThread() const override;
  int OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) override;
  bool OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                        const base::core::CoreCallback& callback) override;
  bool IsNotifyMessageNeedMarkRead(const base::core::NotifyFrame* notify) override;

  bool IsUseDB() override { return use_db_; }

  // ---- commands (team_service.cc) ----
  void Invoke_CreateTeam(const base::core::Property& info, const std::list<std::string>& accids,
                         const std::string& postscript, const ReplyCallback& reply,
                         const TeamEventResultCallback& callback) override;
  void Invoke_InviteUser(const std::string& tid, const std::list<std::string>& accids, const std::string& invitation,
                         const std::string& attachment, const ReplyCallback& reply,
                         const TeamEventResultCallback& callback) override;
  void Invoke_KickUser(const std::string& tid, const std::list<std::string>& accids, const ReplyCallback& reply,
                       const TeamEventResultCallback& callback) override;
  void Invoke_LeaveTeam(const std::string& tid, const ReplyCallback& reply,
                        const TeamEventResultCallback& callback) override;
  void Invoke_DismissTeam(const std::string& tid, const ReplyCallback& reply,
                          const TeamEventResultCallback& callback) override;
  void Invoke_UpdateTeamInfo(const base::core::Property& info, const ReplyCallback& reply,
                             const TeamEventResultCallback& callback) override;
  void Invoke_GetTeamInfo(const std::string& tid, const ReplyCallback& reply,
                          const TeamEventResultCallback& callback) override;
  void Invoke_BatchGetTeamInfo(uint64_t timetag) override;
  void Invoke_GetTeamUserList(const std::string& tid, uint64_t timetag, const GetTeamUserListExParam& ex,
                              const ReplyCallback& reply, const TeamMemberListCallback& callback) override;
  void Invoke_GetTListInvitor(const std::string& tid, const std::list<std::string>& accids,
                              const TeamInvitorCallback& callback) override;
  void Invoke_QueryMemberInvitorFromDB(const std::string& tid, const std::list<std::string>& accids,
                                       const TeamInvitorCallback& callback) override;
  void Invoke_TeamJoinApply(const std::string& tid, const std::string& reason, const ReplyCallback& reply,
                            const TeamEventResultCallback& callback) override;
  void Invoke_PassTeamApply(const std::string& tid, const std::string& applicant, const ReplyCallback& reply,
                            const TeamEventResultCallback& callback) override;
  void Invoke_RejectTeamApply(const std::string& tid, const std::string& applicant, const std::string& reason,
                              const ReplyCallback& reply, const TeamEventResultCallback& callback) override;
  void Invoke_AddTeamManagers(const std::string& tid, const std::list<std::string>& accids,
                              const ReplyCallback& reply, const TeamEventResultCallback& callback) override;
  void Invoke_RemoveTeamManagers(const std::string& tid, const std::list<std::string>& accids,
                                 const ReplyCallback& reply, const TeamEventResultCallback& callback) override;
  void Invoke_TransferTeam(const std::string& tid, const std::string& new_owner, bool leave,
                           const ReplyCallback& reply, const TeamEventResultCallback& callback) override;
  void Invoke_UpdateTeamList(const base::core::Property& member, const ReplyCallback& reply,
                             const TeamEventResultCallback& callback) override;
  void Invoke_UpdateTeamOtherNick(const base::core::Property& member, const ReplyCallback& reply,
                                  const TeamEventResultCallback& callback) override;
  void Invoke_AcceptTeamInvitation(const std::string& tid, const std::string& invitor, const ReplyCallback& reply,
                                   const TeamEventResultCallback& callback) override;
  void Invoke_RejectTeamInvitation(const std::string& tid, const std::string& invitor, const std::string& reason,
                                   const ReplyCallback& reply, const TeamEventResultCallback& callback) override;
  void Invoke_MuteMember(const std::string& tid, const std::string& accid, int32_t mute, const ReplyCallback& reply,
                         const TeamEventResultCallback& callback) override;
  void Invoke_GetMuteList(const std::string& tid, const ReplyCallback& reply,
                          const TeamEventResultCallback& callback) override;
  void Invoke_Mute(const std::string& tid, int32_t mute_type, const ReplyCallback& reply,
                   const TeamEventResultCallback& callback) override;
  void Invoke_TeamMsgAck(const std::string& tid, const std::list<base::core::Property>& keys,
                         const std::map<std::string, std::string>& msg_ids, const ReplyCallback& reply,
                         const TeamEventResultCallback& callback) override;
  void Invoke_TeamMsgQueryAckCount(const std::list<base::core::Property>& keys,
                                   const std::map<std::string, std::string>& msg_ids, const ReplyCallback& reply,
                                   const TeamEventResultCallback& callback) override;
  void Invoke_TeamMsgQueryAckInfo(const std::string& tid, const base::core::Property& key,
                                  const ReplyCallback& reply, const TeamEventResultCallback& callback) override;
  // Server-side history of a team session (the message history's online
  // queries).
  void Invoke_GetRoamingMsgs(const std::string& session_id, const QueryMsglogOnlineRequestParam& request,
                             const QueryMsglogOnlineReply& reply, const QueryMsglogResultCallback& callback) override;
  void Invoke_GetMsgsByKeyword(const std::string& session_id, const QueryMsgsByKeywordOnlineRequestParam& request,
                               const QueryMsglogOnlineReply& reply,
                               const QueryMsglogResultCallback& callback) override;

  void RegisterTeamEventCb(const ReplyCallback& callback) override { team_event_cb_.Set(callback); }
  void RegisterTeamMsgAckCb(const ReplyCallback& callback) override { team_msg_ack_cb_.Set(callback); }
  void InvokeRaiseTeamEvent(int32_t code, NotificationId id, const std::string& tid,
                            const std::string& result_json) override;
  void RaiseTeamEvent(int32_t code, NotificationId id, const std::string& tid, const std::string& result_json);

  // ---- pushes, sync and notifications (team_service_push.cc) ----
  void InvokeReceiveTeamNotification(base::core::Property& msg, bool skip_team_info) override;
  // Starts a member-list fetch when `team` announces a newer member list
  // than the stored one; lowers `team`'s tag 10 to the stored timetag then,
  // so that the caller, which stores `team` next, keeps the old one until
  // the members are there.
  bool SyncTeamList(const std::string& tid, base::core::Property& team);

  // ---- local data (team_service_data.cc) ----
  uint32_t GetAllMyTeams(std::list<std::string>& tids) override;
  uint32_t GetAllMyTeamsInfo(std::list<base::core::Property>& teams, bool with_left, bool with_invalid) override;
  uint32_t GetTeamsInfoByKeyword(const std::string& keyword, int32_t query_type,
                                 std::list<base::core::Property>& teams) override;
  uint32_t GetMyAllMemberInfos(std::list<base::core::Property>& members) override;
  uint32_t GetTeamUsers(const std::string& tid, std::list<std::string>& accids, bool include_invalid) override;
  uint32_t GetTeamUserInfos(const std::string& tid, std::list<base::core::Property>& members,
                            bool include_invalid) override;
  bool GetTeamUserInfo(const std::string& tid, const std::string& accid, base::core::Property& member) override;
  bool GetTeamInfo(const std::string& tid, base::core::Property& team) override;
  uint64_t GetTimetagForTeamUserList(const std::string& tid, bool local) override;
  void SetTimetagForTeamUserList(const std::string& tid, uint64_t timetag, bool local) override;
  void SetTimetagForTeamUserLists(const std::map<std::string, uint64_t>& timetags, bool local) override;
  void SaveUserData(const std::string& tid, const std::string& accid, const base::core::Property& member) override;

  // The document's item id of a member and its reverse; false (and a log
  // line) for an id without a team part and an account part.
  static std::string MakeItemID(const std::string& tid, const std::string& accid);
  static bool DivideItemID(const std::string& id, std::string& tid, std::string& accid);

 protected:
  // The files a team service keeps its data in (process singletons).
  struct TeamFiles {
    TeamStore* (*store)();
    TeamStoreHelper* (*helper)();
  };
  TeamService(uint16_t sid, TeamFiles files);

  TeamStore* Store() const { return files_.store(); }
  TeamStoreHelper* Helper() const { return files_.helper(); }

  // `team_row` as this service sends it: under its own service id, with the
  // command id and time-out it gives that command.
  template <typename Request, typename Reply>
  TeamCommand<Request, Reply> Row(const TeamCommand<Request, Reply>& team_row) const {
    TeamCommand<Request, Reply> own = team_row;
    own.sid = static_cast<uint8_t>(service_id_);
    OwnCommand(own.cid, own.timeout_s);
    return own;
  }
  virtual void OwnCommand(uint8_t& cid, int& timeout_s) const {
    (void)cid;
    (void)timeout_s;
  }
  // The team notification whose handling a notification `id` of this
  // service's shares.
  virtual NotificationId NotificationKind(NotificationId id) const { return id; }
  // Whether invitees of a team whose members must consent wait as invitees
  // after an invitation answered with `code` (the team's: 810 only).
  virtual bool InviteesWaitOn(int32_t code) const { return code == 810; }
  // The store writes and the parameter of an invitation answered with
  // `code`: the invitees but those the server did not add (813).
  void OnInvited(int32_t code, const std::list<std::string>& failed_accids, uint64_t timetag, InviteUserParam& param);
  // The session type of this service's server-side history.
  virtual const char* HistorySessionType() const { return "1"; }

  // ---- answers (team_service.cc) ----
  void OnCreateTeamAnswer(CommandAnswer<CreateTeamRequest, CreateTeamResponse>& answer);
  void OnInviteUserAnswer(CommandAnswer<InviteUserRequest, InviteUserResponse>& answer);
  void OnKickUserAnswer(CommandAnswer<KickUserRequest, KickUserForbiddenResponse>& answer);
  void OnUpdateTeamInfoAnswer(CommandAnswer<UpdateTeamInfoRequest>& answer);
  void OnLeaveAnswer(CommandAnswer<LeaveTeamRequest, LeaveTeamResponse>& answer);
  void OnGetTeamInfoAnswer(CommandAnswer<GetTeamInfoRequest, GetTeamInfoResponse>& answer);
  void OnGetTeamUserListAnswer(CommandAnswer<GetTeamUserListRequest, GetTeamUserListResponse>& answer);
  void OnDismissAnswer(CommandAnswer<DismissTeamRequest>& answer);
  void OnTeamJoinApplyAnswer(CommandAnswer<TeamTextsRequest, TeamJoinApplyResponse>& answer);
  void OnPassTeamApplyAnswer(CommandAnswer<TeamTextsRequest>& answer);
  void OnRejectTeamApplyAnswer(CommandAnswer<TeamTextsRequest>& answer);
  void OnAddTeamManagersAnswer(CommandAnswer<TeamAddManagersRequest>& answer);
  void OnRemoveTeamManagersAnswer(CommandAnswer<TeamAddManagersRequest>& answer);
  void OnTransferTeamAnswer(CommandAnswer<TeamTransferRequest>& answer);
  void OnUpdateTeamListAnswer(CommandAnswer<TeamListUpdateRequest>& answer);
  void OnUpdateTeamOtherNickAnswer(CommandAnswer<TeamListUpdateRequest>& answer);
  void OnAcceptTeamInvitationAnswer(CommandAnswer<TeamTextsRequest, TeamInviteAcceptResponse>& answer);
  void OnRejectTeamInvitationAnswer(CommandAnswer<TeamTextsRequest>& answer);
  void OnGetRoamingMsgsAnswer(CommandAnswer<TeamRoamingMsgsRequest, TeamRoamingMsgsResponse>& answer);
  void OnGetMsgsByKeywordAnswer(CommandAnswer<TeamQueryMsgsByKeywordRequest, TeamQueryMsgsByKeywordResponse>& answer);
  void OnMuteMemberAnswer(CommandAnswer<TeamMuteMemberRequest>& answer);
  void OnGetMuteListAnswer(CommandAnswer<GetMuteListRequest, GetMuteListResponse>& answer);
  void OnTeamMsgAckAnswer(CommandAnswer<TeamMsgAckRequest, TeamMsgAckResponse>& answer);
  void OnTeamMsgAckInfoAnswer(CommandAnswer<TeamMsgAckInfoRequest, TeamMsgAckInfoResponse>& answer);
  void OnMuteAnswer(CommandAnswer<TeamMuteRequest>& answer);
  void OnGetTListInvitorAnswer(CommandAnswer<GetTListInvitorRequest, GetTListInvitorResponse>& answer);

  // Records a team the account now belongs to: the team with member_valid 1,
  // `accids` as members (invitees with `invite_pending`), the account as
  // owner.
  void OnCreateTeam(const std::list<std::string>& accids, const base::core::Property& team, bool invite_pending);
  // The team of an accepted join application or invitation, with the
  // account as a plain member.
  void OnJoinedTeam(const std::string& tid, const base::core::Property& team);

  // ---- pushes (team_service_push.cc) ----
  int OnPacket_TeamSayAck(base::core::LinkFrame& frame, const nbase::Unpack& body);
  int OnPacket_ReceiveMsg(base::core::LinkFrame& frame, const nbase::Unpack& body, bool self);
  int OnPacket_ReceiveMsgs(base::core::LinkFrame& frame, const nbase::Unpack& body);
  int OnPacket_BatchGetTeamInfo(base::core::LinkFrame& frame, const nbase::Unpack& body);
  int OnPacket_TeamMsgAckNotify(base::core::LinkFrame& frame, const nbase::Unpack& body);
  int OnPacket_SyncTeamCreate(base::core::LinkFrame& frame, const nbase::Unpack& body);
  int OnPacket_SyncTeamInfo(base::core::LinkFrame& frame, const nbase::Unpack& body);
  int OnPacket_SyncTeamUserList(base::core::LinkFrame& frame, const nbase::Unpack& body);
  int OnPacket_SyncUpdateTeamList(base::core::LinkFrame& frame, const nbase::Unpack& body);
  // Stores the teams of a sync, each one's JSON appended to `reported` (all
  // stored teams first marked left and gone with `clean_all`): those the
  // account left are cleared; of the others, those whose stored member list
  // is behind the announced one go into `behind` with the stored timetag
  // (and their capacity into `capacity`, when given), which also stands in
  // their tag 10 until the list arrives (the announced one is waited for).
  void ApplySyncedTeams(std::list<base::core::Property>& teams, bool clean_all, Json::Value& reported,
                        std::map<std::string, uint64_t>& behind, std::map<std::string, int32_t>* capacity);
  // Ends a member-list sync cycle once no team waits any more.
  void CompleteMemberSyncCycle();
  void OnReceiveTeamNotification(base::core::Property& msg, bool skip_team_info);
  void RefreshDocData(NotificationId id, const std::list<std::string>& accids, bool is_self, Json::Value& team_info,
                      const base::core::Property& msg, bool mute, bool skip_team_info);

  // ---- local writes (team_service_data.cc) ----
  void SaveTeamData(const base::core::Property& team, bool async);
  void SaveTeamData(const Json::Value& team, bool async);
  void SaveTeamsData(const std::list<base::core::Property>& teams);
  void CleanTeams(const std::list<base::core::Property>& teams);
  void CleanTeam(const std::string& tid, bool dismissed);
  void SaveUsersData(const std::string& tid, const std::list<std::string>& accids, const base::core::Property& model,
                     bool async);
  void SaveUsersData(const std::string& tid, const std::list<base::core::Property>& members, bool async);
  void SaveUsersData(const std::map<std::string, std::list<base::core::Property>>& members);
  void DeleteUserData(const std::string& tid, const std::string& accid);
  void DeleteUsersData(const std::string& tid, const std::list<std::string>& accids, bool async);
  void DeleteUsersData(const std::map<std::string, std::list<std::string>>& accids);
  void DeleteUsersData(const std::string& tid, bool async);  // every member of the team
  bool GetUserData(const std::string& tid, const std::string& accid, base::core::Property& member);
  // Document mode: merges `record` into item `id` of `data_set`.
  void MergeItem(const char* data_set, const std::string& id, const base::core::Property& record);
  // Document mode: the member items of one team, in id order.
  std::list<base::core::Property> TeamMemberItems(const std::string& tid);

  CallbackSlot<base::core::IAsynCallbackParam*> team_event_cb_;
  CallbackSlot<base::core::IAsynCallbackParam*> team_msg_ack_cb_;
  bool use_db_ = true;
  // The member-list sync cycle (core thread only).
  std::map<std::string, uint64_t> tlist_sync_waiting_;
  std::list<std::string> tlist_sync_received_;
  std::map<std::string, uint64_t> tlist_sync_timetags_;
  std::map<std::string, std::list<base::core::Property>> tlist_sync_valid_users_;
  std::map<std::string, std::list<std::string>> tlist_sync_invalid_users_;
  const TeamFiles files_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_TEAM_TEAM_SERVICE_H_

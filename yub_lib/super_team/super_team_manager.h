// The host's side of super teams (service 21): the team manager's operations
// and event road over the super-team service (a TeamKind of its own), the
// local queries of super_team.db, and the read receipts of super-team
// messages. Operations run on the caller's thread and hand off to the
// service; their replies and the service's events run on the core thread
// (2); queries run on the team thread (108). Every call answers its callback
// exactly once, also without a login or with input it refuses.
#ifndef YUB_LIB_SUPER_TEAM_SUPER_TEAM_MANAGER_H_
#define YUB_LIB_SUPER_TEAM_SUPER_TEAM_MANAGER_H_

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "core/core/core_callback_param.h"
#include "extension/memory/singleton.h"
#include "yub_lib/super_team/super_team_session_acks.h"
#include "yub_lib/team/team_kind.h"
#include "yub_lib/team/team_manager.h"
#include "yub_lib/team/team_queries.h"
#include "yub_lib/team/team_receipts.h"
#include "yub_service/service/msglog/msglog_def.h"

namespace yub {

namespace service {
class SuperTeamService;
}

// Super teams of service 21.
const TeamKind& SuperTeams();

class SuperTeamManager : public TeamManager, public nbase::Singleton<SuperTeamManager, true> {
 public:
  using nbase::Singleton<SuperTeamManager, true>::GetInstance;

  using Text = std::unique_ptr<std::string>;
  // (count, result JSON, extension)
  using ListCallback = TeamQueries::TeamListCallback;
  // (tid, result JSON, extension)
  using TeamInfoCallback = TeamQueries::TeamInfoCallback;
  // (tid, account, result JSON, extension)
  using MemberInfoCallback = TeamQueries::MemberInfoCallback;
  // (result code, tid, count, include user info, result JSON, extension)
  using MembersCallback = std::function<void(int32_t, const Text&, int32_t, bool, const Text&, const Text&)>;

  SuperTeamManager();
  ~SuperTeamManager() override;

  // ---- the operations are the team manager's (team_manager.h) ----

  // ---- local queries ----
  // Without a login each answers count 0, empty texts and the extension
  // {"res_code": 20001}; the blocking ones return an empty text.
  void InvokeQueryAllMyTeams(const ListCallback& cb);
  // `json_ext` may hold {"include_invalid": true}: left and dismissed super
  // teams too.
  void InvokeQueryAllMyTeamsInfos(const std::string& json_ext, const ListCallback& cb);
  // Super teams whose name holds `keyword`; an empty one answers 414 in the
  // extension. `json_ext` is not read.
  void InvokeQueryTeamsInfoByKeyword(const std::string& keyword, const std::string& json_ext,
                                     const ListCallback& cb);
  // `json_ext` is not read.
  void InvokeQueryMyAllMemberInfos(const std::string& json_ext, const ListCallback& cb);
  std::string InvokeQueryTeamInfo(const std::string& tid, const TeamInfoCallback& cb, bool block);
  std::string InvokeQueryTeamMemberInfo(const std::string& tid, const std::string& accid,
                                        const MemberInfoCallback& cb, bool block);
  // The members of `tid` (account ids, or member records with
  // `include_user_info`). `json_ext` may hold "include_invalid" and page:
  // "anchor_join_time", "anchor_accid", "max_count"; a key of another kind
  // (a fraction, a flag, a text for a number) answers 10414. Answered from the store
  // unless the stored list is older than the team's, or an unpaged answer
  // would hold another number of valid members than the team has: then the
  // list is fetched first, and a failed fetch answers its code. 10602 while
  // the login's sync still fetches the team's members.
  void InvokeQueryTeamMembers(const std::string& tid, bool include_user_info, const std::string& json_ext,
                              const MembersCallback& cb);

  // ---- read acknowledgements of super-team sessions ----
  // Merged per session (super_team_session_acks.h); the talk manager hands
  // them over when a super-team session's unread count is reset. Nobody
  // hears the outcome.
  void InvokeSessionAck(const service::SessionData& session) { session_acks_.InvokeSessionAck(session); }
  SuperTeamSessionAcks& session_acks() { return session_acks_; }

  // ---- read receipts of super-team messages (events 2010 and 2011) ----
  void InvokeTeamMsgAckQueryCount(const std::list<service::MsgLog>& msgs, const OperationCallback& cb);
  void InvokeTeamMsgAckQueryInfo(const std::string& tid, const std::string& msg_json, bool flag,
                                 const OperationCallback& cb);
  // A pushed change of unread counts (core thread).
  void InvokeTeamMsgAckNotify(base::core::IAsynCallbackParam* param);
  // Forgets the pushed counts of the account that logs out.
  void ClearUnreadCounts();

 private:
  void DoQueryTeamMembers(const std::string& tid, bool include_user_info, const std::string& json_ext,
                          const MembersCallback& cb);
  // Fetches the member list of `tid` from `timetag` (0: all of it) and then
  // answers from the store.
  void RefreshTeamUsers(service::SuperTeamService* teams, const std::string& tid, uint64_t timetag,
                        bool include_user_info, const std::string& json_ext, uint64_t remote,
                        const MembersCallback& cb);
  // The fetch's answer (core thread): the store is read on the team thread,
  // after the fetched members that were posted there before.
  void CallbackGetTeamUsers(base::core::IAsynCallbackParam* param, const MembersCallback& cb);

  TeamQueries queries_;
  TeamReceipts receipts_;
  SuperTeamSessionAcks session_acks_;
};

// The super-team service's event and read-receipt forwarders, registered on
// it after each login.
void SuperTeamEventCallback(base::core::IAsynCallbackParam* param);
void SuperTeamMsgAckCallback(base::core::IAsynCallbackParam* param);

}  // namespace yub

#endif  // YUB_LIB_SUPER_TEAM_SUPER_TEAM_MANAGER_H_

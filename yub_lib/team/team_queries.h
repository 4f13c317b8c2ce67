// The host's questions about teams, answered from the local team data: my
// teams, one team, its members (refreshed from the server when the stored list
// is stale or incomplete), one member, my member records, teams by name and
// who invited members. Invoke methods run on the caller's thread and only post;
// answers run on the team thread (108) while the team service keeps team.db,
// else on the core thread (2); a member-list refresh answers on the core
// thread. Every call answers its function once: a call the library cannot
// serve (no team service, an empty keyword, a failed refresh) answers with
// nothing found and the extension text {"res_code": code}. The super-team
// manager asks the same questions of service 21 through one of its own.
#ifndef YUB_LIB_TEAM_TEAM_QUERIES_H_
#define YUB_LIB_TEAM_TEAM_QUERIES_H_

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "core/core/core_callback_param.h"
#include "core/core/property.h"
#include "extension/callback/weak_callback.h"
#include "extension/memory/singleton.h"
#include "yub_lib/team/team_kind.h"
#include "yub_service/service/team/team_protocol.h"

namespace yub {

class TeamQueries : public nbase::SupportWeakCallback, public nbase::Singleton<TeamQueries, true> {
 public:
  using Text = std::unique_ptr<std::string>;
  // (count, result JSON, extension)
  using TeamListCallback = std::function<void(int32_t, const Text&, const Text&)>;
  // (tid, result JSON, extension)
  using TeamInfoCallback = std::function<void(const Text&, const Text&, const Text&)>;
  // (tid, count, include member info, result JSON, extension)
  using MemberListCallback = service::TeamMemberListCallback;
  // (tid, account, result JSON, extension)
  using MemberInfoCallback = std::function<void(const Text&, const Text&, const Text&, const Text&)>;
  // (code, tid, account -> invitor)
  using InvitorCallback =
      std::function<void(int32_t, const Text&, const std::unique_ptr<std::map<std::string, std::string>>&)>;

  TeamQueries() : TeamQueries(PlainTeams()) {}
  explicit TeamQueries(const TeamKind& kind) : kind_(kind) {}
  ~TeamQueries() override = default;

  void InvokeQueryAllMyTeams(const TeamListCallback& callback);
  // `json_extension` may hold {"include_invalid": true}: teams I left and
  // dismissed teams too.
  void InvokeQueryAllMyTeamsInfos(const std::string& json_extension, const TeamListCallback& callback);
  // Teams whose name contains `keyword`.
  void InvokeQueryTeamsInfoByKeyword(const std::string& keyword, const TeamListCallback& callback);
  void InvokeQueryMyAllMemberInfos(const TeamListCallback& callback);
  // With `block` the answer is read on the caller's thread and returned
  // (empty without a team service; "null" for a team that is not stored);
  // otherwise it goes to `callback` and the text returned is empty.
  std::string InvokeQueryTeamInfo(const std::string& tid, const TeamInfoCallback& callback, bool block);
  std::string InvokeQueryTeamMemberInfo(const std::string& tid, const std::string& accid,
                                        const MemberInfoCallback& callback, bool block);
  void InvokeQueryTeamMembers(const std::string& tid, bool include_member_info, const std::string& json_extension,
                              const MemberListCallback& callback);
  void InvokeQueryTeamMembersInvitor(const std::string& tid, const std::list<std::string>& accids,
                                     const InvitorCallback& callback);

  // The answer of a full member-list refresh the member query asked for
  // (core thread).
  void CallbackGetTeamUsers(base::core::IAsynCallbackParam* param);

 private:
  // Posts `task` where the team service keeps its data; false when nothing
  // will run it.
  [[nodiscard]] bool PostQuery(const std::function<void()>& task);
  void DoQueryAllMyTeams(const TeamListCallback& callback);
  void DoQueryAllMyTeamsInfos(const std::string& json_extension, const TeamListCallback& callback);
  void DoQueryTeamsInfoByKeyword(const std::string& keyword, const TeamListCallback& callback);
  void DoQueryMyAllMemberInfos(const TeamListCallback& callback);
  void DoQueryTeamInfo(const std::string& tid, const TeamInfoCallback& callback);
  void DoQueryTeamMemberInfo(const std::string& tid, const std::string& accid, const MemberInfoCallback& callback);
  void DoQueryTeamMembers(const std::string& tid, bool include_member_info, const std::string& json_extension,
                          const MemberListCallback& callback);
  // Starts a member-list fetch of `tid` from `timetag`; a full one answers
  // the caller through CallbackGetTeamUsers.
  void RefreshTeamUsers(const std::string& tid, uint64_t timetag, bool full, bool include_member_info,
                        const std::string& json_extension, uint64_t remote, const MemberListCallback& callback);

  const TeamKind& kind_;
};

}  // namespace yub

#endif  // YUB_LIB_TEAM_TEAM_QUERIES_H_

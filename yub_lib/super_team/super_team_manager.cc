/*
 * Answers the host's questions about super teams, mostly by passing them to shared team helpers
 * set up with the super-team kind. The member query is worked out here: it moves from the caller's
 * thread to the team thread, reads the stored list and answers at once if that list looks current.
 * Otherwise it fetches the list from the server, gets the reply on the core thread and goes back
 * to the team thread to read the store again. Since a logout can come between any two of these
 * steps, each step on the team thread looks its services up anew.
 */
#include "yub_lib/super_team/super_team_manager.h"

#include <json/value.h>

#include <utility>

#include "core/core/answered_once.h"
#include "core/core/held_service.h"
#include "core/core/json_config_field.h"
#include "core/core/result_code.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "extension/thread/thread_manager.h"
#include "yub_lib/api/yub_res_code.h"
#include "yub_lib/helper/check_service.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/helper/json_member.h"
#include "yub_service/service/sync/sync_service_interface.h"
#include "yub_service/service/team/super_team_service.h"
#include "yub_service/service/team/team_records.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

namespace {

using service::TeamServiceHelper;

// Which stored members a member query asks for.
struct MemberPage {
  bool include_invalid = false;
  uint64_t anchor_join_time = 0;
  std::string anchor_accid;
  // Only a positive number makes a page: 0 and negative values count as no limit in partial().
  int32_t max_count = 0;

  // A page cannot be compared with the team's member count.
  bool partial() const { return anchor_join_time != 0 || !anchor_accid.empty() || max_count > 0; }
};

// The paging keys of `json_ext`, each absent or null for its default. False
// when one is given with another kind: a page of 1.5 or "1" members, or one
// from a join time cut from 0.9, is no page the host asked for.
bool ReadPage(const std::string& json_ext, MemberPage& page) {
  Json::Value ext;
  // A text that does not parse, or is no object, counts as no paging at all and leaves the
  // defaults; only a key of the wrong kind inside a real object is refused.
  if (!ParseJsonString(json_ext, ext) || !ext.isObject())
    return true;
  // The test comes before each ext[...] below, so a key that is absent or null skips its kind
  // check and keeps its default.
  const auto given = [&ext](const char* key) { return !JsonMember(ext, key).isNull(); };
  if (given("include_invalid") && !ext["include_invalid"].isBool())
    return false;
  if (given("anchor_accid") && !ext["anchor_accid"].isString())
    return false;
  // These write straight into `page`, so after a false it may be half filled and must not be used.
  // For {"max_count": 50} the page holds 50 and partial() turns true.
  if ((given("anchor_join_time") && !base::core::ReadJsonInteger(ext["anchor_join_time"], page.anchor_join_time)) ||
      (given("max_count") && !base::core::ReadJsonInteger(ext["max_count"], page.max_count)))
    return false;
  page.include_invalid = given("include_invalid") && ext["include_invalid"].asBool();
  if (given("anchor_accid"))
    page.anchor_accid = ext["anchor_accid"].asString();
  return true;
}

// The stored members of `page` as the host reads them; answers their number.
uint32_t StoredPage(service::SuperTeamService* teams, const std::string& tid, bool include_user_info,
                    const MemberPage& page, Json::Value& array) {
  // The number returned is the service's own count, which callers use in place of the array's
  // size. Account ids replace `array` as a whole, while member records are appended to it, so it
  // must come in empty.
  if (!include_user_info) {
    std::list<std::string> accids;
    const uint32_t count = teams->GetTeamUsersEx(tid, accids, page.anchor_join_time, page.anchor_accid,
                                                 page.max_count, page.include_invalid);
    array = ListToStrArray(accids);
    return count;
  }
  std::list<base::core::Property> members;
  const uint32_t count = teams->GetTeamUserInfosEx(tid, members, page.anchor_join_time, page.anchor_accid,
                                                   page.max_count, page.include_invalid);
  for (const base::core::Property& member : members)
    array.append(TeamServiceHelper::TeamListPropertyToJsonValue(member));
  return count;
}

uint32_t StoredValidMembers(service::SuperTeamService* teams, const std::string& tid) {
  // Filled only because the call needs a list; the count is all that is used.
  std::list<std::string> accids;
  return teams->GetTeamUsers(tid, accids, false);
}

// The one place where the host's members callback is run, for success and failure alike. The texts
// belong to temporaries that end with the call, so a host that wants to keep one must copy it.
// With a count of 0 the result is an empty text, not "[]".
void RunMembersCb(int32_t code, const std::string& tid, bool include_user_info, uint32_t count,
                  const Json::Value& array, const SuperTeamManager::MembersCallback& cb) {
  if (!cb)
    return;
  if (count > 0)
    YLOG_APP("***Query SUPER team members, tid:{0}, count:{1}") << tid << count;
  cb(code, std::make_unique<std::string>(tid), static_cast<int32_t>(count), include_user_info,
     std::make_unique<std::string>(count == 0 ? std::string() : GetNoStyledJsonString(array)),
     std::make_unique<std::string>());
}

void RunMembersFailed(int32_t code, const std::string& tid, bool include_user_info,
                      const SuperTeamManager::MembersCallback& cb) {
  RunMembersCb(code, tid, include_user_info, 0, Json::Value(), cb);
}

}  // namespace

// One shared description of super teams, made on the first call. The values are matched by
// position, with three flags in a row, so a new or moved TeamKind member must be followed here.
// The manager is given as a function and not as a pointer because its own constructor calls
// SuperTeams(): asking for the instance here would re-enter a construction still under way.
const TeamKind& SuperTeams() {
  // Never destroyed: the library's threads may read it through the process's exit.
  static const TeamKind& kind = *new TeamKind{
      [] {
        return base::core::HoldServiceOf<service::ITeamService>(service::IYubCore_Get(),
                                                                service::SuperTeamService::kServiceId);
      },
      []() -> TeamManager* { return SuperTeamManager::GetInstance(); },
      "5",
      service::kNotificationIdSuperTeamInvite,
      service::kNotificationIdSuperTeamKick,
      service::kNotificationIdSuperTeamLeave,
      service::kNotificationIdSuperTeamUpdate,
      true,
      false,
      false,
      "SuperTeam",
      "[SuperTeamManager]",
      "SUPER team",
      "SUPER Team",
      "super team"};
  return kind;
}

// The base class and both helpers get the same TeamKind object, so they work on the same service
// and the same notification ids.
SuperTeamManager::SuperTeamManager() : TeamManager(SuperTeams()), queries_(SuperTeams()), receipts_(SuperTeams()) {}

SuperTeamManager::~SuperTeamManager() = default;

// ---- local queries ----

void SuperTeamManager::InvokeQueryAllMyTeams(const ListCallback& cb) { queries_.InvokeQueryAllMyTeams(cb); }

void SuperTeamManager::InvokeQueryAllMyTeamsInfos(const std::string& json_ext, const ListCallback& cb) {
  queries_.InvokeQueryAllMyTeamsInfos(json_ext, cb);
}

void SuperTeamManager::InvokeQueryTeamsInfoByKeyword(const std::string& keyword, const std::string& json_ext,
                                                     const ListCallback& cb) {
  (void)json_ext;
  queries_.InvokeQueryTeamsInfoByKeyword(keyword, cb);
}

void SuperTeamManager::InvokeQueryMyAllMemberInfos(const std::string& json_ext, const ListCallback& cb) {
  (void)json_ext;
  queries_.InvokeQueryMyAllMemberInfos(cb);
}

std::string SuperTeamManager::InvokeQueryTeamInfo(const std::string& tid, const TeamInfoCallback& cb, bool block) {
  return queries_.InvokeQueryTeamInfo(tid, cb, block);
}

std::string SuperTeamManager::InvokeQueryTeamMemberInfo(const std::string& tid, const std::string& accid,
                                                        const MemberInfoCallback& cb, bool block) {
  return queries_.InvokeQueryTeamMemberInfo(tid, accid, cb, block);
}

void SuperTeamManager::InvokeQueryTeamMembers(const std::string& tid, bool include_user_info,
                                              const std::string& json_ext, const MembersCallback& host_cb) {
  // Heard once also when a step never runs: a logout or the clean-up ends
  // the thread its next step waits on (the answer's short wait on the core
  // thread included) and the query is answered as without its service.
  MembersCallback cb = host_cb;
  // Wrapped only when set, so that RunMembersCb still sees an empty callback as empty.
  if (cb)
    cb = base::core::AnsweredOnce<MembersCallback>(
        std::move(cb), [tid, include_user_info](const MembersCallback& answer) {
          tools::AbsentServiceAnswer absent;
          RunMembersFailed(absent.code(), tid, include_user_info, answer);
        });
  // Everything is captured by value, since the caller's strings may be gone by the time the team
  // thread runs this.
  auto task = ToWeakCallback([this, tid, include_user_info, json_ext, cb] {
    DoQueryTeamMembers(tid, include_user_info, json_ext, cb);
  });
  // Without the service nothing is posted. When the post itself fails, the task will not run, so
  // the query is answered here on the caller's thread.
  if (!service::GetSuperTeamService() || !nbase::ThreadManager::PostTask(service::kThreadTeamIO, task))
    RunMembersFailed(kResNotLogined, tid, include_user_info, cb);
}

// Decides between answering from the store and fetching first. An older time tag leads to a fetch
// from that tag on; a wrong number of members in an unpaged answer leads to a fetch of the whole
// list. Every way out either answers `cb` or hands it to RefreshTeamUsers.
void SuperTeamManager::DoQueryTeamMembers(const std::string& tid, bool include_user_info,
                                          const std::string& json_ext, const MembersCallback& cb) {
  DCHECK_ON_THREAD(service::kThreadTeamIO);
  MemberPage page;
  if (!ReadPage(json_ext, page)) {
    YLOG_WAR("SUPER team members of {0} not queried: a paging key of another kind") << tid;
    return RunMembersFailed(kResMsgNotConvertible, tid, include_user_info, cb);
  }
  // Looked up again although the caller tested it: a logout may have come while the task waited.
  service::SuperTeamService* teams = service::GetSuperTeamService();
  service::ISyncService* sync = service::GetSyncService();
  if (!teams || !sync)
    return RunMembersFailed(kResNotLogined, tid, include_user_info, cb);
  // The login's sync is still bringing in these members, so a list read now could be incomplete.
  if (sync->IsSuperTeamMemberSyncing(tid)) {
    YLOG_APP("SUPER team users sync undoun,tid:{0}") << tid;
    return RunMembersFailed(kResMemberListSyncing, tid, include_user_info, cb);
  }
  // The flag selects the tag: false gives the team's current one, true the one the stored list was
  // fetched up to. With local 100 and remote 150 the stored list is behind, and the fetch starts
  // from 100.
  const uint64_t remote = teams->GetTimetagForTeamUserList(tid, false);
  const uint64_t local = teams->GetTimetagForTeamUserList(tid, true);
  base::core::Property team;
  (void)teams->GetTeamInfo(tid, team);
  if (local < remote) {
    const int32_t member_valid = team.get_int32(service::kTeamInfoTagMemberValid);
    const int32_t team_valid = team.get_int32(service::kTeamInfoTagValid);
    // Only a team with both flags at 1 is fetched by its tag. Otherwise the query goes on with the
    // stored list despite its older tag, and the member count below can still call for a full
    // fetch.
    if (member_valid == 1 && team_valid == 1) {
      YLOG_APP("Refresh local SUPER team users,tid:{0}, local_tm:{1}, remote_tm:{2}") << tid << local << remote;
      return RefreshTeamUsers(teams, tid, local, include_user_info, json_ext, remote, cb);
    }
    YLOG_APP("***Local invalid SUPER team timetag,tid:{0}, member_valid:{1}, team_valid:{2}, local_tm:{3}, "
             "remote_tm:{4}")
        << tid << member_valid << team_valid << local << remote;
  }
  Json::Value array(Json::arrayValue);
  const uint32_t count = StoredPage(teams, tid, include_user_info, page, array);
  // An unpaged answer can be checked against the team's own count. With 10 members in the team and
  // 8 valid ones stored, the list is fetched anew. If invalid members were asked for, `count`
  // includes them, so the valid ones are counted separately: 12 stored with 2 invalid compares as
  // 10, and no fetch is needed.
  if (!page.partial()) {
    const uint32_t member_count = static_cast<uint32_t>(team.get_int32(service::kTeamInfoTagMemberCount));
    const uint32_t valid = page.include_invalid ? StoredValidMembers(teams, tid) : count;
    if (valid != member_count) {
      YLOG_APP("##Refresh local super team users,tid:{0}, valid_count:{1}, actual_count:{2}")
          << tid << member_count << valid;
      // Time tag 0 asks for the whole list, because a wrong count does not tell which members are
      // missing or left over.
      return RefreshTeamUsers(teams, tid, 0, include_user_info, json_ext, remote, cb);
    }
  }
  RunMembersCb(base::core::ResultOk, tid, include_user_info, count, array, cb);
}

// The request carries the host's options along: `include_user_info` and the paging text come back
// in the reply, and CallbackGetTeamUsers takes them from there. The paging does not narrow the
// fetch itself by time tag; it is applied when the store is read afterwards.
void SuperTeamManager::RefreshTeamUsers(service::SuperTeamService* teams, const std::string& tid, uint64_t timetag,
                                        bool include_user_info, const std::string& json_ext, uint64_t remote,
                                        const MembersCallback& cb) {
  service::GetTeamUserListExParam ex;
  ex.include_member_info = include_user_info;
  ex.json_extension = json_ext;
  ex.list_timetag = remote;
  ex.reply_to_caller = true;
  // A fetch from 0 brings the full list, so it replaces the stored one; a fetch from a later tag
  // only adds to what is there.
  ex.replace_all = timetag == 0;
  teams->Invoke_GetTeamUserList(
      tid, timetag, ex,
      ToWeakCallback([this, cb](base::core::IAsynCallbackParam* param) { CallbackGetTeamUsers(param, cb); }),
      nullptr);
}

// Ends the query after a fetch. The member count is not compared again, so a store that still
// differs from the team's count is answered as it is and one query cannot go on fetching forever.
void SuperTeamManager::CallbackGetTeamUsers(base::core::IAsynCallbackParam* param, const MembersCallback& cb) {
  DCHECK_ON_THREAD(service::kThreadCore);
  const auto* answer = dynamic_cast<const service::TGetTeamUsersExParam<service::SuperTeamMemberListCallback>*>(param);
  if (!answer)
    return;
  const std::string tid = answer->tid;
  const bool include_user_info = answer->include_member_info;
  // A failed fetch leaves the stored list as stale as it was: the caller
  // hears the failure, not that list.
  if (answer->code != base::core::ResultOk)
    return RunMembersFailed(answer->code, tid, include_user_info, cb);
  MemberPage page;
  // Read a second time because the request carries the paging as text, not as a MemberPage.
  if (!ReadPage(answer->json_extension, page))
    return RunMembersFailed(kResMsgNotConvertible, tid, include_user_info, cb);
  // The values are copied out of the reply, so the task does not depend on `param` after this
  // handler returns.
  auto read = ToWeakCallback([tid, include_user_info, page, cb] {
    service::SuperTeamService* teams = service::GetSuperTeamService();
    if (!teams)
      return RunMembersFailed(kResNotLogined, tid, include_user_info, cb);
    Json::Value array(Json::arrayValue);
    const uint32_t count = StoredPage(teams, tid, include_user_info, page, array);
    RunMembersCb(base::core::ResultOk, tid, include_user_info, count, array, cb);
  });
  // A refused post means the team thread is no longer there to read the store, so the host is
  // answered from the core thread.
  if (!nbase::ThreadManager::PostTask(service::kThreadTeamIO, read))
    RunMembersFailed(kResNotLogined, tid, include_user_info, cb);
}

// ---- read receipts ----

void SuperTeamManager::InvokeTeamMsgAckQueryCount(const std::list<service::MsgLog>& msgs,
                                                  const OperationCallback& cb) {
  receipts_.InvokeTeamMsgAckQueryCount(msgs, cb);
}

void SuperTeamManager::InvokeTeamMsgAckQueryInfo(const std::string& tid, const std::string& msg_json, bool flag,
                                                 const OperationCallback& cb) {
  receipts_.InvokeTeamMsgAckQueryInfo(tid, msg_json, flag, cb);
}

// The pushed counts are handled by the same helper that serves the two receipt queries above.
void SuperTeamManager::InvokeTeamMsgAckNotify(base::core::IAsynCallbackParam* param) {
  receipts_.InvokeTeamMsgAckNotify(param);
}

void SuperTeamManager::ClearUnreadCounts() { receipts_.ClearUnreadCounts(); }

// Handled by the base class, so super-team events take the same road as those of other team kinds;
// the TeamKind given at construction tells them apart.
void SuperTeamEventCallback(base::core::IAsynCallbackParam* param) {
  SuperTeamManager::GetInstance()->InvokeTeamEventCb(param);
}

// Receipts have a forwarder of their own because they go to the receipts helper and not through
// InvokeTeamEventCb.
void SuperTeamMsgAckCallback(base::core::IAsynCallbackParam* param) {
  SuperTeamManager::GetInstance()->InvokeTeamMsgAckNotify(param);
}

}  // namespace yub

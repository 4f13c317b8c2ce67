/*
 * Answers questions about teams by reading the team service's stored data and handing it back as
 * JSON text. An Invoke method posts its Do method through PostQuery; the Do method fetches the
 * service again on the thread it lands on, reads, and the Run helpers shape the callback's
 * arguments. Member lists take a longer path: DoQueryTeamMembers compares timetags and counts
 * first and may start a fetch, whose reply makes CallbackGetTeamUsers read the store once more.
 * The service and the words for the log come from kind_, so the same code serves whichever kind of
 * team the object was built with.
 */
#include "yub_lib/team/team_queries.h"

#include <json/value.h>

#include <utility>

#include "core/core/result_code.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "extension/thread/thread_manager.h"
#include "yub_lib/api/yub_res_code.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_service/service/team/team_callback_param.h"
#include "yub_service/service/team/team_records.h"
#include "yub_service/service/team/team_service_interface.h"
#include "yub_service/service/team/team_store.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace {

using Text = TeamQueries::Text;
using service::TeamServiceHelper;

// The callbacks take `const Text&`, so the string stays with the temporary made here and is gone
// once the callback has returned. A callback that needs the text later must copy it.
Text Own(std::string text) { return std::make_unique<std::string>(std::move(text)); }

// The extension text of an answer that found nothing because the call could
// not be served.
std::string FailureExtension(int32_t code) {
  Json::Value ext;
  ext["res_code"] = code;
  return GetNoStyledJsonString(ext);
}

// {"include_invalid": true} in an extension text; anything else is false.
bool IncludeInvalid(const std::string& json_extension) {
  // `ext` must be known to be an object before it is indexed by a key. A missing key then reads as
  // null, which is not a bool, and {"include_invalid": 1} is false too because only a JSON bool is
  // accepted.
  Json::Value ext;
  if (!ParseJsonString(json_extension, ext) || !ext.isObject())
    return false;
  const Json::Value& flag = ext["include_invalid"];
  return flag.isBool() && flag.asBool();
}

Json::Value TextArray(const std::list<std::string>& texts) {
  // Starting from arrayValue makes an empty list "[]" when written; a default Json::Value would be
  // written as "null".
  Json::Value array(Json::arrayValue);
  for (const std::string& text : texts)
    array.append(text);
  return array;
}

// `convert` turns one stored record into its JSON form: the team converter for team records, the
// member-list converter for member records. Pairing it with the wrong kind of record compiles all
// the same, since both kinds are a Property.
template <typename Convert>
Json::Value RecordArray(const std::list<base::core::Property>& records, Convert convert) {
  Json::Value array(Json::arrayValue);
  for (const base::core::Property& record : records)
    array.append(convert(record));
  return array;
}

// A stored record as the host reads it: null when it is not stored.
template <typename Convert>
std::string RecordText(bool found, const base::core::Property& record, Convert convert) {
  // `convert` runs only for a record that was found, so an untouched Property is not shown to the
  // host as a team or member with blank fields.
  return GetNoStyledJsonString(found ? convert(record) : Json::Value());
}

// A list answer: count 0 comes with an empty text, not "[]".
void RunListCb(uint32_t count, const Json::Value& array, const TeamQueries::TeamListCallback& callback) {
  // Calling an empty std::function throws, so a host that passed no callback is turned away before
  // anything is built.
  if (!callback)
    return;
  // The empty extension text tells "nothing found" apart from RunListFailed, which also reports
  // count 0 but gives a res_code there.
  callback(static_cast<int32_t>(count), Own(count == 0 ? std::string() : GetNoStyledJsonString(array)),
           Own(std::string()));
}

void RunListFailed(int32_t code, const TeamQueries::TeamListCallback& callback) {
  if (callback)
    callback(0, Own(std::string()), Own(FailureExtension(code)));
}

// The tid and the flag are echoed in the answer, which lets a host with several member queries
// under way match each answer to its question and know the form of the JSON.
void RunMembersCb(const std::string& tid, uint32_t count, bool include_member_info, const Json::Value& array,
                  const TeamQueries::MemberListCallback& callback) {
  if (!callback)
    return;
  if (count > 0)
    YLOG_APP("***Query team members, tid:{0}, count:{1}") << tid << count;
  callback(Own(tid), static_cast<int32_t>(count), include_member_info,
           Own(count == 0 ? std::string() : GetNoStyledJsonString(array)), Own(std::string()));
}

void RunMembersFailed(const std::string& tid, bool include_member_info, int32_t code,
                      const TeamQueries::MemberListCallback& callback) {
  if (callback)
    callback(Own(tid), 0, include_member_info, Own(std::string()), Own(FailureExtension(code)));
}

// Reads the stored members of `tid` and answers with them.
void AnswerStoredMembers(service::ITeamService* teams, const std::string& tid, bool include_member_info,
                         bool include_invalid, const TeamQueries::MemberListCallback& callback) {
  // Two shapes of answer: an array of member objects with the flag, an array of plain account
  // texts without it. The count passed on is the one the service returned for the same read.
  if (include_member_info) {
    std::list<base::core::Property> members;
    const uint32_t count = teams->GetTeamUserInfos(tid, members, include_invalid);
    RunMembersCb(tid, count, true, RecordArray(members, TeamServiceHelper::TeamListPropertyToJsonValue), callback);
    return;
  }
  std::list<std::string> accids;
  const uint32_t count = teams->GetTeamUsers(tid, accids, include_invalid);
  RunMembersCb(tid, count, false, TextArray(accids), callback);
}

// The number of valid stored members of `tid`.
uint32_t StoredValidMembers(service::ITeamService* teams, const std::string& tid, bool include_member_info) {
  // Reads through the same call that AnswerStoredMembers will use, so the count compared is that
  // of the list about to be answered. include_invalid is fixed to false here whatever the host
  // asked for, because invalid members in the count would upset the comparison with the team's own
  // member count.
  if (include_member_info) {
    std::list<base::core::Property> members;
    return teams->GetTeamUserInfos(tid, members, false);
  }
  std::list<std::string> accids;
  return teams->GetTeamUsers(tid, accids, false);
}

}  // namespace

bool TeamQueries::PostQuery(const std::function<void()>& task) {
  // This only decides whether and where to post. The task does not inherit `teams`; it asks kind_
  // again when it runs.
  auto teams = kind_.teams();
  if (!teams)
    return false;
  const int64_t thread = teams->IsUseDB() ? service::kThreadTeamIO : service::kThreadCore;
  // The tasks hold a raw `this`, and the weak wrapper keeps a task from running on an object that
  // has been destroyed meanwhile. The result of the post is handed back so that the Invoke method
  // can answer a failure itself.
  return nbase::ThreadManager::PostTask(thread, ToWeakCallback(task));
}

void TeamQueries::InvokeQueryAllMyTeams(const TeamListCallback& callback) {
  // The lambda copies the callback, since the task outlives this call's arguments. When the post
  // fails, the answer is given right here on the caller's thread, before the method returns, and
  // with the same code as a missing service.
  if (!PostQuery([this, callback] { DoQueryAllMyTeams(callback); }))
    RunListFailed(kResNotLogined, callback);
}

void TeamQueries::InvokeQueryAllMyTeamsInfos(const std::string& json_extension, const TeamListCallback& callback) {
  if (!PostQuery([this, json_extension, callback] { DoQueryAllMyTeamsInfos(json_extension, callback); }))
    RunListFailed(kResNotLogined, callback);
}

void TeamQueries::InvokeQueryTeamsInfoByKeyword(const std::string& keyword, const TeamListCallback& callback) {
  // An empty text is contained in every name. It is refused before anything is posted, so the
  // answer arrives on the caller's thread while this call is still running.
  if (keyword.empty()) {
    YLOG_WAR("{0} Failed to query {1} list by keyword, keyword is empty") << kind_.manager_log << kind_.listed;
    RunListFailed(kResParameterError, callback);
    return;
  }
  if (!PostQuery([this, keyword, callback] { DoQueryTeamsInfoByKeyword(keyword, callback); }))
    RunListFailed(kResNotLogined, callback);
}

void TeamQueries::InvokeQueryMyAllMemberInfos(const TeamListCallback& callback) {
  if (!PostQuery([this, callback] { DoQueryMyAllMemberInfos(callback); }))
    RunListFailed(kResNotLogined, callback);
}

std::string TeamQueries::InvokeQueryTeamInfo(const std::string& tid, const TeamInfoCallback& callback, bool block) {
  // A blocking call does not use `callback`, not even to report a missing service: the empty
  // return value is then the only sign of it.
  if (block) {
    auto teams = kind_.teams();
    if (!teams)
      return std::string();
    base::core::Property team;
    const bool found = teams->GetTeamInfo(tid, team);
    return RecordText(found, team, TeamServiceHelper::TeamInfoPropertyToJsonValue);
  }
  // The post is the left operand, so it is tried whether or not there is a callback; the callback
  // is looked at only after the post has failed.
  if (!PostQuery([this, tid, callback] { DoQueryTeamInfo(tid, callback); }) && callback)
    callback(Own(tid), Own(std::string()), Own(FailureExtension(kResNotLogined)));
  return std::string();
}

std::string TeamQueries::InvokeQueryTeamMemberInfo(const std::string& tid, const std::string& accid,
                                                   const MemberInfoCallback& callback, bool block) {
  if (block) {
    auto teams = kind_.teams();
    if (!teams)
      return std::string();
    base::core::Property member;
    const bool found = teams->GetTeamUserInfo(tid, accid, member);
    return RecordText(found, member, TeamServiceHelper::TeamListPropertyToJsonValue);
  }
  if (!PostQuery([this, tid, accid, callback] { DoQueryTeamMemberInfo(tid, accid, callback); }) && callback)
    callback(Own(tid), Own(accid), Own(std::string()), Own(FailureExtension(kResNotLogined)));
  return std::string();
}

void TeamQueries::InvokeQueryTeamMembers(const std::string& tid, bool include_member_info,
                                         const std::string& json_extension, const MemberListCallback& callback) {
  if (!PostQuery([this, tid, include_member_info, json_extension, callback] {
        DoQueryTeamMembers(tid, include_member_info, json_extension, callback);
      }))
    RunMembersFailed(tid, include_member_info, kResNotLogined, callback);
}

void TeamQueries::InvokeQueryTeamMembersInvitor(const std::string& tid, const std::list<std::string>& accids,
                                                const InvitorCallback& callback) {
  // Turns the service's plain values into the owned ones the host's callback takes. It captures
  // the callback and not `this`, and it serves both the failures found here and the service's own
  // answer.
  auto answer = [callback](int32_t code, const std::string& answered_tid,
                           const std::map<std::string, std::string>& invitors) {
    if (callback)
      callback(code, Own(answered_tid), std::make_unique<std::map<std::string, std::string>>(invitors));
  };
  // The task takes a copy of the function that finds the service, so its body does not touch
  // `this`. Either the post below fails and the answer is given at once, or the task answers or
  // hands `answer` to the service; the two paths exclude each other.
  auto task = [teams_of = kind_.teams, tid, accids, answer] {
    auto teams = teams_of();
    if (!teams)
      return answer(kResNotLogined, tid, {});
    teams->Invoke_QueryMemberInvitorFromDB(tid, accids, answer);
  };
  // The invitors always live in team.db, whatever keeps the rest.
  if (!kind_.teams() || !nbase::ThreadManager::PostTask(service::kThreadTeamIO, ToWeakCallback(task)))
    answer(kResNotLogined, tid, {});
}

void TeamQueries::DoQueryAllMyTeams(const TeamListCallback& callback) {
  // The service that PostQuery saw may be gone by the time the task runs, for instance after a
  // logout, so each Do method looks it up again and has its own failure answer.
  auto teams = kind_.teams();
  if (!teams)
    return RunListFailed(kResNotLogined, callback);
  std::list<std::string> tids;
  const uint32_t count = teams->GetAllMyTeams(tids);
  RunListCb(count, TextArray(tids), callback);
}

void TeamQueries::DoQueryAllMyTeamsInfos(const std::string& json_extension, const TeamListCallback& callback) {
  auto teams = kind_.teams();
  if (!teams)
    return RunListFailed(kResNotLogined, callback);
  const bool include_invalid = IncludeInvalid(json_extension);
  std::list<base::core::Property> infos;
  // The host's single flag drives both switches of this call, for teams left and for teams
  // dismissed.
  const uint32_t count = teams->GetAllMyTeamsInfo(infos, include_invalid, include_invalid);
  RunListCb(count, RecordArray(infos, TeamServiceHelper::TeamInfoPropertyToJsonValue), callback);
}

void TeamQueries::DoQueryTeamsInfoByKeyword(const std::string& keyword, const TeamListCallback& callback) {
  auto teams = kind_.teams();
  if (!teams)
    return RunListFailed(kResNotLogined, callback);
  std::list<base::core::Property> infos;
  const uint32_t count = teams->GetTeamsInfoByKeyword(keyword, service::kTeamQueryByName, infos);
  RunListCb(count, RecordArray(infos, TeamServiceHelper::TeamInfoPropertyToJsonValue), callback);
}

void TeamQueries::DoQueryMyAllMemberInfos(const TeamListCallback& callback) {
  auto teams = kind_.teams();
  if (!teams)
    return RunListFailed(kResNotLogined, callback);
  std::list<base::core::Property> members;
  const uint32_t count = teams->GetMyAllMemberInfos(members);
  RunListCb(count, RecordArray(members, TeamServiceHelper::TeamListPropertyToJsonValue), callback);
}

void TeamQueries::DoQueryTeamInfo(const std::string& tid, const TeamInfoCallback& callback) {
  // Nobody would hear the answer, so the store is not read at all.
  if (!callback)
    return;
  auto teams = kind_.teams();
  if (!teams)
    return callback(Own(tid), Own(std::string()), Own(FailureExtension(kResNotLogined)));
  base::core::Property team;
  const bool found = teams->GetTeamInfo(tid, team);
  // The `count` in this line is the team's member count as stored in the record, not the number of
  // teams found.
  YLOG_APP("***Query {0} info, tid:{1}, count:{2}")
      << kind_.lower << tid << team.get_string(service::kTeamInfoTagMemberCount);
  callback(Own(tid), Own(RecordText(found, team, TeamServiceHelper::TeamInfoPropertyToJsonValue)),
           Own(std::string()));
}

void TeamQueries::DoQueryTeamMemberInfo(const std::string& tid, const std::string& accid,
                                        const MemberInfoCallback& callback) {
  if (!callback)
    return;
  auto teams = kind_.teams();
  if (!teams)
    return callback(Own(tid), Own(accid), Own(std::string()), Own(FailureExtension(kResNotLogined)));
  base::core::Property member;
  const bool found = teams->GetTeamUserInfo(tid, accid, member);
  callback(Own(tid), Own(accid), Own(RecordText(found, member, TeamServiceHelper::TeamListPropertyToJsonValue)),
           Own(std::string()));
}

void TeamQueries::DoQueryTeamMembers(const std::string& tid, bool include_member_info,
                                     const std::string& json_extension, const MemberListCallback& callback) {
  auto teams = kind_.teams();
  if (!teams)
    return RunMembersFailed(tid, include_member_info, kResNotLogined, callback);
  // Both timetags belong to the same member list, and the second argument picks which: `local`
  // goes with the stored copy, `remote` with the list the server is known to have.
  const uint64_t remote = teams->GetTimetagForTeamUserList(tid, false);
  const uint64_t local = teams->GetTimetagForTeamUserList(tid, true);
  base::core::Property team;
  teams->GetTeamInfo(tid, team);
  // First check, for a stale list. With local 100 and remote 250 it fetches from 100 and passes
  // `full` as false, so that fetch does not answer the caller. The branch does not return: the
  // query goes on to the count check below, which leads to the caller's answer.
  if (local < remote) {
    const int32_t member_valid = team.get_int32(service::kTeamInfoTagMemberValid);
    const int32_t team_valid = team.get_int32(service::kTeamInfoTagValid);
    // Both flags have to be 1 for a fetch. Otherwise the stale timetag is only logged and the
    // query carries on with what is stored.
    if (member_valid == 1 && team_valid == 1) {
      YLOG_APP("Refresh local team users,tid:{0}, local_tm:{1}, remote_tm:{2}") << tid << local << remote;
      RefreshTeamUsers(tid, local, false, include_member_info, json_extension, remote, callback);
    } else {
      YLOG_APP("***Local invalid team timetag,tid:{0}, member_valid:{1}, team_valid:{2}, local_tm:{3}, remote_tm:{4}")
          << tid << member_valid << team_valid << local << remote;
    }
  }
  const uint32_t member_count = static_cast<uint32_t>(team.get_int32(service::kTeamInfoTagMemberCount));
  const uint32_t valid = StoredValidMembers(teams.get(), tid, include_member_info);
  // Second check, for an incomplete list. If the team record says 10 members and 8 valid ones are
  // stored, the whole list is fetched from timetag 0. The return is essential:
  // CallbackGetTeamUsers gives the answer later, and going on to AnswerStoredMembers would make
  // the caller hear twice.
  if (valid != member_count) {
    YLOG_APP("##Refresh local team users,tid:{0}, valid_count:{1}, actual_count:{2}") << tid << member_count << valid;
    RefreshTeamUsers(tid, 0, true, include_member_info, json_extension, remote, callback);
    return;
  }
  AnswerStoredMembers(teams.get(), tid, include_member_info, IncludeInvalid(json_extension), callback);
}

void TeamQueries::RefreshTeamUsers(const std::string& tid, uint64_t timetag, bool full, bool include_member_info,
                                   const std::string& json_extension, uint64_t remote,
                                   const MemberListCallback& callback) {
  auto teams = kind_.teams();
  if (!teams) {
    // Gone since the caller looked: a whole fetch is the caller's answer.
    if (full)
      RunMembersFailed(tid, include_member_info, kResNotLogined, callback);
    return;
  }
  service::GetTeamUserListExParam ex;
  // The question travels with the request, because CallbackGetTeamUsers has only its parameter to
  // rebuild the answer from.
  ex.include_member_info = include_member_info;
  ex.json_extension = json_extension;
  ex.list_timetag = remote;
  // Both switches follow `full`. A fetch from a later timetag does not stand for the whole list,
  // so it must not replace it, and its caller is answered elsewhere. The callback is passed in
  // either case, which makes reply_to_caller the mark that tells the two apart.
  ex.reply_to_caller = full;
  ex.replace_all = full;
  teams->Invoke_GetTeamUserList(
      tid, timetag, ex, ToWeakCallback([this](base::core::IAsynCallbackParam* param) { CallbackGetTeamUsers(param); }),
      callback);
}

void TeamQueries::CallbackGetTeamUsers(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  // The cast is unchecked, so this may be given only as the reply function of
  // Invoke_GetTeamUserList with a MemberListCallback. The test after it catches a null parameter,
  // not one of another type.
  auto* answer = static_cast<service::TGetTeamUsersExParam<MemberListCallback>*>(param);
  if (!answer)
    return;
  auto teams = kind_.teams();
  if (!teams)
    return RunMembersFailed(answer->tid, answer->include_member_info, kResNotLogined, answer->callback);
  // A failed fetch leaves the stored list as incomplete as it was: the caller
  // hears the failure, not that list.
  if (answer->code != base::core::ResultOk)
    return RunMembersFailed(answer->tid, answer->include_member_info, answer->code, answer->callback);
  // The answer is read from the store and not from the reply, so it has the form of a query that
  // needed no fetch and honours include_invalid. The count is not compared again: a list that
  // still disagrees is answered as it stands, and one query cannot go round in repeated fetches.
  AnswerStoredMembers(teams.get(), answer->tid, answer->include_member_info, IncludeInvalid(answer->json_extension),
                      answer->callback);
}

}  // namespace yub

// The team service's local data: team.db through its helper (writes on the
// team thread, reads on the caller's thread), or, for an account that kept
// its teams in the user's document, the data sets "tinfo" (one item per team)
// and "tlist" (one item per member, id "tid:accid"). Callers never see which.
#include <utility>

#include "core/core/yub_core.h"
#include "extension/log/log.h"
#include "yub_service/service/team/team_db.h"
#include "yub_service/service/team/team_db_helper.h"
#include "yub_service/service/team/team_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

namespace {

// TeamIdOf() turns a numeric id into text, so an id of 0 arrives here as "0", which is not empty.
// Both forms are refused, and the document-mode team lists skip such items.
bool IsValidId(const std::string& id) { return !id.empty() && id != "0"; }

// The id is read as a number and written back as decimal text, which is the form used as the item
// id in the "tinfo" data set.
std::string TeamIdOf(const base::core::Property& team) { return std::to_string(team.get_uint64(kTeamInfoTagId)); }

}  // namespace

std::string TeamService::MakeItemID(const std::string& tid, const std::string& accid) { return tid + ":" + accid; }

// Reverses MakeItemID(). The split is at the first colon, so "12:ab:c" gives team "12" and account
// "ab:c"; an account may hold colons, a team id may not. With no colon, or nothing after it, the
// outputs are left untouched and the answer is false.
bool TeamService::DivideItemID(const std::string& id, std::string& tid, std::string& accid) {
  const size_t colon = id.find(':');
  if (colon == std::string::npos || colon + 1 == id.size()) {
    YLOG_ERR("Invalid Item ID {0}") << id;
    return false;
  }
  tid = id.substr(0, colon);
  accid = id.substr(colon + 1);
  return true;
}

// Callers pass partial records, such as the two flags of CleanTeam() or a single time tag, and
// rely on the fields they leave out staying in the stored item. Without a core the write is
// silently dropped.
void TeamService::MergeItem(const char* data_set, const std::string& id, const base::core::Property& record) {
  if (auto core = IYubCore_Get())
    core->SetDataItem(data_set, id, record, true);
}

// For team "12" the range runs from "12:" to "12;". Team "123" stays outside it, since "3" sorts
// before ":". The list is empty when there is no core.
std::list<base::core::Property> TeamService::TeamMemberItems(const std::string& tid) {
  std::list<base::core::Property> items;
  // Every id that begins with "tid:": ";" follows ":" in byte order, so the
  // range holds accounts of any bytes, UTF-8 names included.
  if (auto core = IYubCore_Get())
    core->GetItemDatas(kMemberDataSet, tid + ":", tid + ";", items);
  return items;
}

// ---- writes ----

void TeamService::SaveTeamData(const base::core::Property& team, bool async) {
  if (!use_db_) {
    MergeItem(kTeamDataSet, TeamIdOf(team), team);
    return;
  }
  (void)Helper()->SaveTeamData(team, async, nullptr);
}

// Converts the server's JSON to a record, then takes the same path as the overload above, so both
// storage modes are handled there.
void TeamService::SaveTeamData(const Json::Value& team, bool async) {
  base::core::Property record;
  // What reads is kept; a key of the wrong type is left out.
  (void)TeamServiceHelper::TeamInfoJsonValueToProperty(team, record);
  SaveTeamData(record, async);
}

void TeamService::SaveTeamsData(const std::list<base::core::Property>& teams) {
  if (use_db_) {
    (void)Helper()->SaveTeamsData(teams, nullptr);
    return;
  }
  // Document mode writes team by team through MergeItem(), which has no use for the async flag.
  for (const base::core::Property& team : teams)
    SaveTeamData(team, true);
}

void TeamService::CleanTeams(const std::list<base::core::Property>& teams) {
  if (use_db_) {
    (void)Helper()->CleanTeams(teams, nullptr);
    return;
  }
  // The valid flag of the record passed in, not of the stored one, decides whether the team counts
  // as dismissed: 0 clears both flags in CleanTeam(), any other value only the membership flag.
  for (const base::core::Property& team : teams)
    CleanTeam(TeamIdOf(team), team.get_int32(kTeamInfoTagValid) == 0);
}

void TeamService::CleanTeam(const std::string& tid, bool dismissed) {
  if (use_db_) {
    (void)Helper()->CleanTeam(tid, dismissed, nullptr);
    return;
  }
  // The team item is not deleted. Only its flags change, so GetAllMyTeamsInfo() can still list a
  // team the account has left when with_left is set; a dismissed one needs with_invalid as well.
  base::core::Property flags;
  flags.put_string(kTeamInfoTagId, tid);
  flags.put_int32(kTeamInfoTagMemberValid, 0);
  if (dismissed)
    flags.put_int32(kTeamInfoTagValid, 0);
  MergeItem(kTeamDataSet, tid, flags);
}

void TeamService::SaveUserData(const std::string& tid, const std::string& accid, const base::core::Property& member) {
  // Both ids are written into the record itself, because readers such as GetTeamUsers() and
  // GetMyAllMemberInfos() take the account from the record and not from the item id.
  base::core::Property copy = member;
  copy.put_string(kTeamMemberTagTeamId, tid);
  copy.put_string(kTeamMemberTagAccid, accid);
  if (use_db_)
    (void)Helper()->SaveUserData(copy, nullptr);
  else
    MergeItem(kMemberDataSet, MakeItemID(tid, accid), copy);
}

void TeamService::SaveUsersData(const std::string& tid, const std::list<std::string>& accids,
                                const base::core::Property& model, bool async) {
  if (use_db_) {
    // One model serves all the accounts. Only the team id is filled in here; the accounts travel
    // beside the record as a list. In document mode SaveUserData() sets both ids for each account.
    base::core::Property copy = model;
    copy.put_string(kTeamMemberTagTeamId, tid);
    (void)Helper()->SaveUsersData(accids, copy, async, nullptr);
    return;
  }
  for (const std::string& accid : accids)
    SaveUserData(tid, accid, model);
}

void TeamService::SaveUsersData(const std::string& tid, const std::list<base::core::Property>& members, bool async) {
  if (use_db_) {
    (void)Helper()->SaveUsersData(tid, members, async, nullptr);
    return;
  }
  // Each record must carry its own account, as the item id is built from it.
  for (const base::core::Property& member : members)
    SaveUserData(tid, member.get_string(kTeamMemberTagAccid), member);
}

void TeamService::SaveUsersData(const std::map<std::string, std::list<base::core::Property>>& members) {
  if (use_db_) {
    (void)Helper()->SaveUsersData(members, nullptr);
    return;
  }
  for (const auto& team : members)
    SaveUsersData(team.first, team.second, true);
}

void TeamService::DeleteUserData(const std::string& tid, const std::string& accid) {
  if (use_db_) {
    (void)Helper()->SetUserValidFlag(tid, accid, 0, nullptr);
    return;
  }
  // The member is marked, not removed: the merge changes the valid flag and keeps the rest, so
  // reads with include_invalid still find the record.
  base::core::Property gone;
  gone.put_int32(kTeamMemberTagValid, 0);
  SaveUserData(tid, accid, gone);
}

void TeamService::DeleteUsersData(const std::string& tid, const std::list<std::string>& accids, bool async) {
  if (use_db_) {
    (void)Helper()->SetUsersValidFlag(tid, accids, 0, async, nullptr);
    return;
  }
  for (const std::string& accid : accids)
    DeleteUserData(tid, accid);
}

void TeamService::DeleteUsersData(const std::map<std::string, std::list<std::string>>& accids) {
  if (use_db_) {
    (void)Helper()->SetUsersValidFlag(accids, 0, nullptr);
    return;
  }
  for (const auto& team : accids)
    DeleteUsersData(team.first, team.second, true);
}

// Unlike the overloads above, document mode here removes the member items of the team outright,
// over the same key range as TeamMemberItems(), and leaves no flagged records behind.
void TeamService::DeleteUsersData(const std::string& tid, bool async) {
  if (use_db_) {
    (void)Helper()->DeleteUsersData(tid, async, nullptr);
    return;
  }
  if (auto core = IYubCore_Get())
    core->DeleteItemDatas(kMemberDataSet, tid + ":", tid + ";");
}

void TeamService::SetTimetagForTeamUserList(const std::string& tid, uint64_t timetag, bool local) {
  if (use_db_) {
    (void)Helper()->SetTimetagForTeamUserList(tid, timetag, local, nullptr);
    return;
  }
  // The two list times are separate fields of the team item, so merging a record with just one of
  // them leaves the other as it was.
  base::core::Property tag;
  tag.put_uint64(local ? kTeamInfoTagLocalListTime : kTeamInfoTagListTime, timetag);
  MergeItem(kTeamDataSet, tid, tag);
}

void TeamService::SetTimetagForTeamUserLists(const std::map<std::string, uint64_t>& timetags, bool local) {
  if (use_db_) {
    (void)Helper()->SetTimetagForTeamUserLists(timetags, local, nullptr);
    return;
  }
  for (const auto& entry : timetags)
    SetTimetagForTeamUserList(entry.first, entry.second, local);
}

// ---- reads ----

bool TeamService::GetTeamInfo(const std::string& tid, base::core::Property& team) {
  if (use_db_)
    return Store()->GetTeamInfo(tid, team);
  auto core = IYubCore_Get();
  // Checked before the read so that an unknown team answers false and leaves the caller's record
  // untouched.
  if (!core || !core->HasDataItem(kTeamDataSet, tid))
    return false;
  core->GetDataItem(kTeamDataSet, tid, team);
  // The local list time is kept out of the answer; GetTimetagForTeamUserList() is the way to read
  // it.
  team.erase(kTeamInfoTagLocalListTime);
  return true;
}

bool TeamService::GetTeamUserInfo(const std::string& tid, const std::string& accid, base::core::Property& member) {
  if (use_db_)
    return Store()->GetTeamUserInfo(tid, accid, member);
  auto core = IYubCore_Get();
  const std::string id = MakeItemID(tid, accid);
  if (!core || !core->HasDataItem(kMemberDataSet, id))
    return false;
  core->GetDataItem(kMemberDataSet, id, member);
  return true;
}

bool TeamService::GetUserData(const std::string& tid, const std::string& accid, base::core::Property& member) {
  return GetTeamUserInfo(tid, accid, member);
}

uint32_t TeamService::GetAllMyTeams(std::list<std::string>& tids) {
  tids.clear();
  if (use_db_)
    return Store()->GetAllMyTeams(tids);
  if (auto core = IYubCore_Get()) {
    core->ForeachDataItem(kTeamDataSet, [&tids](const base::core::Property& team) {
      const std::string tid = TeamIdOf(team);
      // A team counts as the account's own only while it exists and the account is still in it, so
      // both flags must be set.
      if (IsValidId(tid) && team.get_int32(kTeamInfoTagValid) != 0 && team.get_int32(kTeamInfoTagMemberValid) != 0)
        tids.push_back(tid);
    });
  }
  return static_cast<uint32_t>(tids.size());
}

uint32_t TeamService::GetAllMyTeamsInfo(std::list<base::core::Property>& teams, bool with_left, bool with_invalid) {
  teams.clear();
  if (use_db_)
    return Store()->GetAllMyTeamsInfo(teams, with_left, with_invalid);
  if (auto core = IYubCore_Get()) {
    core->ForeachDataItem(kTeamDataSet, [&](const base::core::Property& team) {
      // Each argument lifts one condition. A team with valid 1 and member valid 0 appears only if
      // with_left is set; one with both at 0 needs both arguments.
      if (IsValidId(TeamIdOf(team)) && (with_left || team.get_int32(kTeamInfoTagMemberValid) == 1) &&
          (with_invalid || team.get_int32(kTeamInfoTagValid) == 1)) {
        teams.push_back(team);
        teams.back().erase(kTeamInfoTagLocalListTime);
      }
    });
  }
  return static_cast<uint32_t>(teams.size());
}

uint32_t TeamService::GetTeamsInfoByKeyword(const std::string& keyword, int32_t query_type,
                                            std::list<base::core::Property>& teams) {
  // The keyword search reads team.db in either mode.
  return Store()->GetTeamsInfoByKeyword(keyword, query_type, teams);
}

uint32_t TeamService::GetMyAllMemberInfos(std::list<base::core::Property>& members) {
  members.clear();
  if (use_db_)
    return Store()->GetMyAllMemberInfos(members);
  if (auto core = IYubCore_Get()) {
    const std::string uid = core->GetUid();
    core->ForeachDataItem(kMemberDataSet, [&](const base::core::Property& member) {
      // The account alone decides here; the member's valid flag is not looked at.
      if (member.get_string(kTeamMemberTagAccid) == uid)
        members.push_back(member);
    });
  }
  return static_cast<uint32_t>(members.size());
}

uint32_t TeamService::GetTeamUsers(const std::string& tid, std::list<std::string>& accids, bool include_invalid) {
  accids.clear();
  if (use_db_)
    return Store()->GetTeamUsers(tid, accids, include_invalid);
  for (const base::core::Property& member : TeamMemberItems(tid)) {
    if (include_invalid || member.get_int32(kTeamMemberTagValid) == 1)
      accids.push_back(member.get_string(kTeamMemberTagAccid));
  }
  return static_cast<uint32_t>(accids.size());
}

uint32_t TeamService::GetTeamUserInfos(const std::string& tid, std::list<base::core::Property>& members,
                                       bool include_invalid) {
  members.clear();
  if (use_db_)
    return Store()->GetTeamUserInfos(tid, members, include_invalid);
  // The loop owns the list that TeamMemberItems() returned, so its records can be moved out
  // instead of copied.
  for (base::core::Property& member : TeamMemberItems(tid)) {
    if (include_invalid || member.get_int32(kTeamMemberTagValid) == 1)
      members.push_back(std::move(member));
  }
  return static_cast<uint32_t>(members.size());
}

uint64_t TeamService::GetTimetagForTeamUserList(const std::string& tid, bool local) {
  if (use_db_)
    return Store()->QueryTimetagForTeamUserList(tid, local);
  base::core::Property team;
  auto core = IYubCore_Get();
  // Zero stands for no core and an unknown team alike.
  if (!core || !core->HasDataItem(kTeamDataSet, tid))
    return 0;
  core->GetDataItem(kTeamDataSet, tid, team);
  return team.get_uint64(local ? kTeamInfoTagLocalListTime : kTeamInfoTagListTime);
}

}  // namespace service
}  // namespace yub

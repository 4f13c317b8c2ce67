#include "yub_service/service/team/team_db_helper.h"

#include <utility>

#include "yub_service/db/store_task.h"
#include "yub_service/service/team/team_db.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

namespace {

TeamStore* TeamFile() { return TeamDB::GetInstance(); }

}  // namespace

TeamStoreHelper::TeamStoreHelper(TeamStore* (*store)()) : store_(store) {}
TeamStoreHelper::~TeamStoreHelper() = default;

bool TeamStoreHelper::CreateDB() { return store_()->CreateDB(); }

bool TeamStoreHelper::CloseDB() { return store_()->CloseDB(); }

void TeamStoreHelper::Post(std::function<void()> task) { PostStoreTask(*this, kThreadTeamIO, std::move(task)); }

bool TeamStoreHelper::Write(bool async, std::function<bool(TeamStore*)> write, const WriteCallback& done) {
  if (!async)
    return write(store_());
  Post([store = store_, write = std::move(write), done] { AnswerStoreTask(done, write(store())); });
  return true;
}

bool TeamStoreHelper::GetTeamInfo(const std::string& tid, const RecordCallback& done) {
  Post([store = store_, tid, done] {
    base::core::Property team;
    const bool found = store()->GetTeamInfo(tid, team);
    AnswerStoreTask(done, found, team);
  });
  return true;
}

bool TeamStoreHelper::GetAllMyTeams(const IdsCallback& done) {
  Post([store = store_, done] {
    std::list<std::string> tids;
    const uint32_t count = store()->GetAllMyTeams(tids);
    AnswerStoreTask(done, count, tids);
  });
  return true;
}

bool TeamStoreHelper::GetAllMyTeamsInfo(bool with_left, bool with_invalid, const RecordsCallback& done) {
  Post([store = store_, with_left, with_invalid, done] {
    std::list<base::core::Property> teams;
    const uint32_t count = store()->GetAllMyTeamsInfo(teams, with_left, with_invalid);
    AnswerStoreTask(done, count, teams);
  });
  return true;
}

bool TeamStoreHelper::GetTeamUsers(const std::string& tid, const IdsCallback& done) {
  Post([store = store_, tid, done] {
    std::list<std::string> accids;
    const uint32_t count = store()->GetTeamUsers(tid, accids, true);
    AnswerStoreTask(done, count, accids);
  });
  return true;
}

bool TeamStoreHelper::GetTeamUserInfos(const std::string& tid, const RecordsCallback& done) {
  Post([store = store_, tid, done] {
    std::list<base::core::Property> members;
    const uint32_t count = store()->GetTeamUserInfos(tid, members, true);
    AnswerStoreTask(done, count, members);
  });
  return true;
}

bool TeamStoreHelper::GetTeamUserInfo(const std::string& tid, const std::string& accid, const RecordCallback& done) {
  Post([store = store_, tid, accid, done] {
    base::core::Property member;
    const bool found = store()->GetTeamUserInfo(tid, accid, member);
    AnswerStoreTask(done, found, member);
  });
  return true;
}

bool TeamStoreHelper::SetTimetagForTeamUserLists(const std::map<std::string, uint64_t>& timetags, bool local,
                                                 const WriteCallback& done) {
  return Write(true, [timetags, local](TeamStore* s) { return s->SetTimetagForTeamUserLists(timetags, local); }, done);
}

bool TeamStoreHelper::SetTimetagForTeamUserList(const std::string& tid, uint64_t timetag, bool local,
                                                const WriteCallback& done) {
  return Write(true, [tid, timetag, local](TeamStore* s) { return s->SetTimetagForTeamUserList(tid, timetag, local); },
               done);
}

bool TeamStoreHelper::SaveUsersData(const MembersMap& members, const WriteCallback& done) {
  if (members.empty())
    return false;
  return Write(true, [members](TeamStore* s) { return s->SaveUsersData(members); }, done);
}

bool TeamStoreHelper::SaveUsersData(const std::string& tid, const std::list<base::core::Property>& members,
                                    bool async, const WriteCallback& done) {
  if (members.empty())
    return false;
  return Write(async, [tid, members](TeamStore* s) { return s->SaveUsersData(tid, members); }, done);
}

bool TeamStoreHelper::SaveUsersData(const std::list<std::string>& accids, const base::core::Property& member,
                                    bool async, const WriteCallback& done) {
  if (accids.empty())
    return false;
  return Write(async, [accids, member](TeamStore* s) { return s->SaveUsersData(accids, member); }, done);
}

bool TeamStoreHelper::SaveUserData(const base::core::Property& member, const WriteCallback& done) {
  return Write(true, [member](TeamStore* s) { return s->SaveUserData(member); }, done);
}

bool TeamStoreHelper::SetUsersValidFlag(const AccountsMap& accids, uint32_t valid, const WriteCallback& done) {
  if (accids.empty())
    return false;
  return Write(true, [accids, valid](TeamStore* s) { return s->SetUsersValidFlag(accids, valid); }, done);
}

bool TeamStoreHelper::SetUsersValidFlag(const std::string& tid, const std::list<std::string>& accids, uint32_t valid,
                                        bool async, const WriteCallback& done) {
  if (accids.empty())
    return false;
  return Write(async, [tid, accids, valid](TeamStore* s) { return s->SetUsersValidFlag(tid, accids, valid); }, done);
}

bool TeamStoreHelper::SetUserValidFlag(const std::string& tid, const std::string& accid, uint32_t valid,
                                       const WriteCallback& done) {
  return Write(true, [tid, accid, valid](TeamStore* s) { return s->SetUserValidFlag(tid, accid, valid); }, done);
}

bool TeamStoreHelper::DeleteUsersData(const std::string& tid, bool async, const WriteCallback& done) {
  return Write(async, [tid](TeamStore* s) { return s->DeleteUsersData(tid); }, done);
}

bool TeamStoreHelper::SaveTeamsData(const std::list<base::core::Property>& teams, const WriteCallback& done) {
  if (teams.empty())
    return false;
  return Write(true, [teams](TeamStore* s) { return s->SaveTeamsData(teams); }, done);
}

bool TeamStoreHelper::SaveTeamData(const base::core::Property& team, bool async, const WriteCallback& done) {
  return Write(async, [team](TeamStore* s) { return s->SaveTeamData(team); }, done);
}

bool TeamStoreHelper::DeleteTeamsData(const std::list<std::string>& tids, const WriteCallback& done) {
  if (tids.empty())
    return false;
  return Write(true, [tids](TeamStore* s) { return s->DeleteTeamsData(tids); }, done);
}

bool TeamStoreHelper::DeleteTeamData(const std::string& tid, const WriteCallback& done) {
  return Write(true, [tid](TeamStore* s) { return s->DeleteTeamData(tid); }, done);
}

bool TeamStoreHelper::CleanTeams(const std::list<base::core::Property>& teams, const WriteCallback& done) {
  return Write(true, [teams](TeamStore* s) { return s->CleanTeams(teams); }, done);
}

bool TeamStoreHelper::CleanTeam(const std::string& tid, bool invalid, const WriteCallback& done) {
  return Write(true, [tid, invalid](TeamStore* s) { return s->CleanTeam(tid, invalid); }, done);
}

bool TeamStoreHelper::CleanAllTeams(const WriteCallback& done) {
  return Write(true, [](TeamStore* s) { return s->CleanAllTeams(); }, done);
}

TeamDBHelper::TeamDBHelper() : TeamStoreHelper(&TeamFile) {}
TeamDBHelper::~TeamDBHelper() = default;

}  // namespace service
}  // namespace yub

// The tables of teams and their members (`team_info`, `team_user`) in a
// per-user SQLite file: the team store "team.db" and the super-team store
// "super_team.db" are two files of this one class, each with its own
// singleton (TeamDB, SuperTeamDB). Every operation runs on the caller's
// thread (the team thread 108 for the helper's tasks, the core thread for
// the services' reads and synchronous writes, host threads for blocking
// queries) and holds the store's lock for its whole run. Every value is a
// bound parameter.
#ifndef YUB_SERVICE_SERVICE_TEAM_TEAM_STORE_H_
#define YUB_SERVICE_SERVICE_TEAM_TEAM_STORE_H_

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "core/core/property.h"
#include "yub_service/db/biz_service_database.h"
#include "yub_service/db/property_table.h"

namespace yub {
namespace service {

// Where a keyword search over teams looks; the host's values.
enum TeamQueryType : int32_t {
  kTeamQueryById = 1,
  kTeamQueryByName = 2,
  // Any other value: by id or name.
};

// The row key of a member: the team id, ":" and the account. Unique also
// for accounts holding ":", as the team id is digits only.
std::string MakeTidUid(const std::string& tid, const std::string& accid);

class TeamStore : public BizServiceDatabase<TeamStore> {
 public:
  // What differs between the team file and the super-team file.
  struct Layout {
    const char* file_name;
    int newest_version;
    // team_user.invitor_accid, added by version 3 of the team file.
    bool with_invitor;
  };

  explicit TeamStore(const Layout& layout);
  ~TeamStore() override;

  bool OnBeforCreateDatabase(PretreatmentConfig& config) override;

  // ---- reads: a failed read looks like a missing row ----
  uint32_t GetAllMyTeams(std::list<std::string>& tids);
  uint32_t GetAllMyTeamsInfo(std::list<base::core::Property>& teams, bool with_left, bool with_invalid);
  // `keyword` matches literally ("%", "_" and "\" only themselves) as a
  // part of the name; by id it must be the whole decimal id.
  uint32_t GetTeamsInfoByKeyword(const std::string& keyword, int32_t query_type,
                                 std::list<base::core::Property>& teams);
  bool GetTeamInfo(const std::string& tid, base::core::Property& team);
  uint64_t QueryTimetagForTeamUserList(const std::string& tid, bool local);
  uint32_t GetTeamUsers(const std::string& tid, std::list<std::string>& accids, bool include_invalid);
  uint32_t GetTeamUserInfos(const std::string& tid, std::list<base::core::Property>& members, bool include_invalid);
  bool GetTeamUserInfo(const std::string& tid, const std::string& accid, base::core::Property& member);
  bool QueryUserData(const std::string& tid, const std::string& accid, base::core::Property& member);
  // One page of a team's members in join order (create_time, then account):
  // those after (`from_time`, `anchor_accid`) when an anchor is given, else
  // those that joined at `from_time` or later (0: from the first); at most
  // `max_count` of them when it is above 0.
  uint32_t GetTeamUsersEx(const std::string& tid, std::list<std::string>& accids, uint64_t from_time,
                          const std::string& anchor_accid, int max_count, bool include_invalid);
  uint32_t GetTeamUserInfosEx(const std::string& tid, std::list<base::core::Property>& members, uint64_t from_time,
                              const std::string& anchor_accid, int max_count, bool include_invalid);
  // Accounts of the team's members whose nickname in the team is `nick`.
  std::list<std::string> GetTeamUsersByNick(const std::string& tid, const std::string& nick);
  // The current account's member records in every team.
  uint32_t GetMyAllMemberInfos(std::list<base::core::Property>& members);

  // ---- writes: true when every statement succeeded; a failed batch is
  // rolled back whole and answers false ----
  // A new team gets a full row; an existing row changes only in the columns
  // whose tags the record carries (the local member-list timetag never).
  bool SaveTeamData(const base::core::Property& team);
  bool SaveTeamsData(const std::list<base::core::Property>& teams);
  bool DeleteTeamData(const std::string& tid);
  bool DeleteTeamsData(const std::list<std::string>& tids);
  // The account is no member any more; `invalid` also marks the team gone.
  bool CleanTeam(const std::string& tid, bool invalid);
  // Per record: member_valid 0, and valid_flag 0 too unless its tag 8 is set.
  bool CleanTeams(const std::list<base::core::Property>& teams);
  // The account is no member of any team, and every team is gone.
  bool CleanAllTeams();
  // A team without a row is not created (and the call succeeds).
  bool SetTimetagForTeamUserList(const std::string& tid, uint64_t timetag, bool local);
  bool SetTimetagForTeamUserLists(const std::map<std::string, uint64_t>& timetags, bool local);
  // Member records are merged as team records are; tag 1 names the team.
  bool SaveUserData(const base::core::Property& member);
  bool SaveUsersData(const std::string& tid, const std::list<base::core::Property>& members);
  bool SaveUsersData(const std::map<std::string, std::list<base::core::Property>>& members);
  // One row per account, each the shared record with tag 3 set to it.
  bool SaveUsersData(const std::list<std::string>& accids, const base::core::Property& member);
  bool DeleteUsersData(const std::string& tid);
  bool SetUserValidFlag(const std::string& tid, const std::string& accid, uint32_t valid);
  // With 0 the members also lose their inviter (marked as not yet learned).
  bool SetUsersValidFlag(const std::string& tid, const std::list<std::string>& accids, uint32_t valid);
  bool SetUsersValidFlag(const std::map<std::string, std::list<std::string>>& accids, uint32_t valid);

  // Runs `count` writes, write(0) first, in one transaction, so that they
  // cost one sync to disk instead of one each. Each runs in a savepoint of
  // its own: one that fails is undone alone and answers false, as it would
  // have alone, and the others stand. When SQLite ends the transaction early
  // or it does not commit, none of its writes stands and each answers false;
  // a lone write, or one on a file where no transaction begins, runs as it
  // would alone. Each write's answer, in order.
  std::vector<bool> WriteTogether(size_t count, const std::function<bool(size_t)>& write);

 protected:
  bool with_invitor() const { return layout_.with_invitor; }
  const PropertyTable& members_table() const { return members_; }
  // Runs `body` in one transaction, committed when it answers 0, else
  // rolled back; the code of the failing statement, 0 on success.
  int InTransaction(const std::function<int()>& body);
  // Runs one statement with `bind` binding its values; SQLite's code, 0 on
  // success.
  int Execute(const std::string& sql, const std::function<void(base::db::SQLiteStatement&)>& bind);
  // Member records of the rows matching `where` with `texts` bound.
  uint32_t SelectMembers(const std::string& where, const std::list<std::string>& texts,
                         std::list<base::core::Property>& members);
  // After a failed write's log line: reports a full disk (when `full`) and,
  // with `position`, hands an error record on. Always false.
  bool Failed(int code, const char* position, bool full = true);

 private:
  // The row key of `member`: its team and account, or the non-null `tid`
  // and `accid` standing in for them.
  static std::string MemberKey(const base::core::Property& member, const std::string* tid, const std::string* accid);
  // Writes `member` under row `key`; a non-null `tid` or `accid` stands in
  // for the member's own, so a batch copies no record.
  int WriteMember(PropertyTable::Writer& writer, const base::core::Property& member, const std::string& key,
                  const std::string* tid, const std::string* accid);
  // Writes every member of team `tid` under that team; stops at the first failed step.
  int WriteTeamMembers(PropertyTable::Writer& writer, const std::string& tid,
                       const std::list<base::core::Property>& members);
  int SetTimetagLocked(const std::string& tid, uint64_t timetag, bool local);
  // The where clause and bound values of one page of a team's members.
  static std::string PageWhere(const std::string& tid, uint64_t from_time, const std::string& anchor_accid,
                               int max_count, bool include_invalid, std::list<std::string>& texts);
  int SetFlagIn(const std::string& tid, const std::list<std::string>& accids, uint32_t valid, bool drop_invitor);
  // Runs writes from `first` on inside the transaction just begun, until
  // they end or SQLite ends it, then commits; the next write to run.
  size_t WriteGroup(size_t first, size_t count, const std::function<bool(size_t)>& write,
                    std::vector<bool>& written);

  const Layout layout_;
  const PropertyTable teams_;
  const PropertyTable members_;
  // While WriteTogether runs (under the store's lock), each write has its
  // savepoint already, and InTransaction only runs its body.
  bool grouped_ = false;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_TEAM_TEAM_STORE_H_

// How the team and super-team services reach their stores off the core
// thread: each operation is copied into a task on the team thread (108),
// runs there against the store in posting order and hands its result to the
// optional completion on that thread. Writes posted one after another, by
// either helper, while the thread has not yet got to them run as one batch:
// those in a row to one file in one transaction (the frames of a long member
// list cost one sync to disk instead of one each), each still answering its
// own completion with its own result once its transaction has ended. A read
// posted between writes ends the batch before it, so no operation of either
// helper overtakes or is overtaken by one posted before it. A task posted
// while thread 108 is not running is dropped, and so is one whose helper is
// gone (its completion then never runs). Operations with an `async` flag run at once on the calling
// thread when it is false, answering the store's result and calling no
// completion. CreateDB and CloseDB run on the caller's thread (where the
// service loads and unloads). Posting methods may be called from any thread.
#ifndef YUB_SERVICE_SERVICE_TEAM_TEAM_DB_HELPER_H_
#define YUB_SERVICE_SERVICE_TEAM_TEAM_DB_HELPER_H_

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>

#include "core/core/property.h"
#include "extension/callback/weak_callback.h"
#include "extension/memory/singleton.h"
#include "yub_service/service/team/team_store.h"

namespace yub {
namespace service {

class TeamStoreHelper : public nbase::SupportWeakCallback {
 public:
  using WriteCallback = std::function<void(bool)>;
  using RecordCallback = std::function<void(bool, const base::core::Property&)>;
  using IdsCallback = std::function<void(uint32_t, const std::list<std::string>&)>;
  using RecordsCallback = std::function<void(uint32_t, const std::list<base::core::Property>&)>;
  using MembersMap = std::map<std::string, std::list<base::core::Property>>;
  using AccountsMap = std::map<std::string, std::list<std::string>>;

  // `store` answers the store the helper works on (a process singleton).
  explicit TeamStoreHelper(TeamStore* (*store)());
  ~TeamStoreHelper() override;

  [[nodiscard]] bool CreateDB();
  bool CloseDB();

  // ---- reads (the member lists include invalid members) ----
  bool GetTeamInfo(const std::string& tid, const RecordCallback& done);
  bool GetAllMyTeams(const IdsCallback& done);
  bool GetAllMyTeamsInfo(bool with_left, bool with_invalid, const RecordsCallback& done);
  bool GetTeamUsers(const std::string& tid, const IdsCallback& done);
  bool GetTeamUserInfos(const std::string& tid, const RecordsCallback& done);
  bool GetTeamUserInfo(const std::string& tid, const std::string& accid, const RecordCallback& done);

  // ---- writes: false, posting nothing, for an empty list or map where
  // marked ----
  bool SetTimetagForTeamUserLists(const std::map<std::string, uint64_t>& timetags, bool local,
                                  const WriteCallback& done);
  bool SetTimetagForTeamUserList(const std::string& tid, uint64_t timetag, bool local, const WriteCallback& done);
  // Taken by value: a list handed over as a temporary is moved, not copied.
  bool SaveUsersData(MembersMap members, const WriteCallback& done);  // empty: false
  bool SaveUsersData(const std::string& tid, const std::list<base::core::Property>& members, bool async,
                     const WriteCallback& done);  // empty: false
  bool SaveUsersData(const std::list<std::string>& accids, const base::core::Property& member, bool async,
                     const WriteCallback& done);  // empty: false
  bool SaveUserData(const base::core::Property& member, const WriteCallback& done);
  bool SetUsersValidFlag(const AccountsMap& accids, uint32_t valid, const WriteCallback& done);  // empty: false
  bool SetUsersValidFlag(const std::string& tid, const std::list<std::string>& accids, uint32_t valid, bool async,
                         const WriteCallback& done);  // empty: false
  bool SetUserValidFlag(const std::string& tid, const std::string& accid, uint32_t valid, const WriteCallback& done);
  bool DeleteUsersData(const std::string& tid, bool async, const WriteCallback& done);
  bool SaveTeamsData(const std::list<base::core::Property>& teams, const WriteCallback& done);  // empty: false
  bool SaveTeamData(const base::core::Property& team, bool async, const WriteCallback& done);
  bool DeleteTeamsData(const std::list<std::string>& tids, const WriteCallback& done);  // empty: false
  bool DeleteTeamData(const std::string& tid, const WriteCallback& done);
  bool CleanTeams(const std::list<base::core::Property>& teams, const WriteCallback& done);
  bool CleanTeam(const std::string& tid, bool invalid, const WriteCallback& done);
  bool CleanAllTeams(const WriteCallback& done);

 private:
  // Runs `write` on the store: at once when `async` is false (its result),
  // else posted (true) to join the writes waiting on the team thread.
  bool Write(bool async, std::function<bool(TeamStore*)> write, const WriteCallback& done);
  // Posts a read, after the writes posted before it.
  void Post(std::function<void()> task);

  TeamStore* (*const store_)();
};

// The helper of "team.db".
class TeamDBHelper : public TeamStoreHelper, public nbase::Singleton<TeamDBHelper, true> {
 public:
  TeamDBHelper();
  ~TeamDBHelper() override;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_TEAM_TEAM_DB_HELPER_H_

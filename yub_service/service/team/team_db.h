// The team store "team.db" of the logged-in account: the team tables of
// TeamStore (team_store.h), at version 3 with the members' inviters, and the
// lookup of who invited whom, which completes unknown inviters from the
// server in batches. One instance per process; opened and closed through
// TeamDBHelper when the team service loads and unloads. Threads as
// TeamStore says; the lookup's batches and completions run on the team
// thread (108).
#ifndef YUB_SERVICE_SERVICE_TEAM_TEAM_DB_H_
#define YUB_SERVICE_SERVICE_TEAM_TEAM_DB_H_

#include <list>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "base/time/time.h"
#include "extension/memory/singleton.h"
#include "yub_service/service/team/team_protocol.h"
#include "yub_service/service/team/team_store.h"

namespace yub {
namespace service {

class TeamDB : public TeamStore, public nbase::Singleton<TeamDB, true> {
 public:
  static constexpr char kFileName[] = "team.db";
  static constexpr int kNewestVersion = 3;
  // The runtime row of the teams whose members' inviters are still to be
  // completed from the server.
  static constexpr char invitor_accid_filling_list_key_[] = "invitor_accid_filling_list_key";
  // Accounts asked for per server request.
  static constexpr size_t kInvitorBatch = 200;

  TeamDB();
  ~TeamDB() override;

  // Seeds the filling list once per file (the teams held when it first
  // opens at version 3), then loads it.
  void OnAfterOpenDatabase() override;

  // Answers, once, the inviter of each of `accids` (empty: every valid
  // member) of a team, at once from the store or, for inviters not yet
  // learned, after fetching them from the server (stored then). Codes: 200,
  // 0 for a team without members to answer for, or the failure of a fetch.
  void GetTListInvitor(const std::string& tid, const std::list<std::string>& accids,
                       const TeamInvitorCallback& reply);
  // The stored inviters of those of `accids` that are valid plain members,
  // owners or managers.
  void GetTListInvitor(const std::string& tid, const std::list<std::string>& accids,
                       std::map<std::string, std::string>& out);
  bool SaveTListInvitor(const std::string& tid, const std::map<std::string, std::string>& invitors);
  // True when no valid member of the team waits for its inviter.
  bool CheckIsTlistFillInvitorAccIDOver(const std::string& tid);

  // The wait before each server request of a fetch (500 ms); tests shorten it.
  static void SetInvitorBatchDelay(base::TimeDelta delay);

 private:
  // The full-team fetch of a team on the filling list ended.
  void OnTeamInvitorsFetched(const std::string& tid, int32_t code, const std::map<std::string, std::string>& fetched);
  void WriteFillingList();

  std::recursive_mutex invitor_lock_;
  std::list<std::string> filling_list_;
  std::map<std::string, std::list<std::pair<std::list<std::string>, TeamInvitorCallback>>> waiting_queries_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_TEAM_TEAM_DB_H_

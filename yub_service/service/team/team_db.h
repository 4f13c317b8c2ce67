// The team store "team.db" of the logged-in account: the team tables of
// TeamStore (team_store.h), at version 3 with the members' inviters. One
// instance per process; opened and closed through TeamDBHelper when the
// team service loads and unloads. Threads as TeamStore says.
#ifndef YUB_SERVICE_SERVICE_TEAM_TEAM_DB_H_
#define YUB_SERVICE_SERVICE_TEAM_TEAM_DB_H_

#include "extension/memory/singleton.h"
#include "yub_service/service/team/team_store.h"

namespace yub {
namespace service {

class TeamDB : public TeamStore, public nbase::Singleton<TeamDB, true> {
 public:
  static constexpr char kFileName[] = "team.db";
  static constexpr int kNewestVersion = 3;

  TeamDB();
  ~TeamDB() override;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_TEAM_TEAM_DB_H_

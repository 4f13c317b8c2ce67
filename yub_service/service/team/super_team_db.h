// The super-team store "super_team.db" of the logged-in account: the team
// tables of TeamStore (team_store.h) at version 2, without the members'
// inviters, and its helper, which runs the store's operations on the team
// thread (108) in one posting order with the team store's. One instance of
// each per process; opened and closed through SuperTeamDBHelper when the
// super-team service loads and unloads. Threads as TeamStore and
// TeamStoreHelper say.
#ifndef YUB_SERVICE_SERVICE_TEAM_SUPER_TEAM_DB_H_
#define YUB_SERVICE_SERVICE_TEAM_SUPER_TEAM_DB_H_

#include "extension/memory/singleton.h"
#include "yub_service/service/team/team_db_helper.h"
#include "yub_service/service/team/team_store.h"

namespace yub {
namespace service {

// Where a keyword search over super teams looks: the team search's values.
using SuperTeamQueryType = TeamQueryType;

class SuperTeamDB : public TeamStore, public nbase::Singleton<SuperTeamDB, true> {
 public:
  static constexpr char kFileName[] = "super_team.db";
  static constexpr int kNewestVersion = 2;

  SuperTeamDB();
  ~SuperTeamDB() override;
};

class SuperTeamDBHelper : public TeamStoreHelper, public nbase::Singleton<SuperTeamDBHelper, true> {
 public:
  SuperTeamDBHelper();
  ~SuperTeamDBHelper() override;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_TEAM_SUPER_TEAM_DB_H_

/*
 * Fixes the file name, version and layout flag that the shared team store is built with, and
 * points the helper at the singleton store through a function.
 */
#include "yub_service/service/team/super_team_db.h"

namespace yub {
namespace service {

namespace {

TeamStore* SuperTeamFile() { return SuperTeamDB::GetInstance(); }

}  // namespace

SuperTeamDB::SuperTeamDB() : TeamStore(Layout{kFileName, kNewestVersion, false}) {}
SuperTeamDB::~SuperTeamDB() = default;

SuperTeamDBHelper::SuperTeamDBHelper() : TeamStoreHelper(&SuperTeamFile) {}
SuperTeamDBHelper::~SuperTeamDBHelper() = default;

}  // namespace service
}  // namespace yub

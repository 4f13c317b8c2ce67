#include "yub_service/service/team/team_db.h"

namespace yub {
namespace service {

TeamDB::TeamDB() : TeamStore(Layout{kFileName, kNewestVersion, true}) {}

TeamDB::~TeamDB() = default;

}  // namespace service
}  // namespace yub

// The host's JSON inputs of the team operations turned into the team
// service's arguments. Each reader answers whether the input is acceptable;
// `parsed` gets what was parsed from the offending text (null when it did
// not parse), which a refusal reports back to the host. Plain functions; any
// thread.
#ifndef YUB_LIB_TEAM_TEAM_OP_INPUT_H_
#define YUB_LIB_TEAM_TEAM_OP_INPUT_H_

#include <json/value.h>

#include <list>
#include <string>

#include "core/core/property.h"

namespace yub {
namespace team_input {

// A JSON array of accounts, each element taken as text; "[]" passes. An
// element that is an array or an object has no text form and refuses the
// list.
[[nodiscard]] bool ReadAccounts(const std::string& ids_json, std::list<std::string>& accids, Json::Value& parsed);

// A new team: the team record, and the invitees. Without a readable id
// list only a team of type 1 goes ahead (with no invitees).
[[nodiscard]] bool ReadNewTeam(const std::string& info_json, const std::string& ids_json,
                               base::core::Property& team, std::list<std::string>& accids, Json::Value& parsed);

// A team update: tag 1 the team id, then the changed settings; refused
// without any setting, or with a setting of the wrong kind. Without
// `all_settings` only the settings a super team takes are read (name, intro,
// announcement, join mode, custom, icon, be-invited mode).
[[nodiscard]] bool ReadTeamUpdate(const std::string& tid, const std::string& info_json, bool all_settings,
                                  base::core::Property& team, Json::Value& parsed);

// The account's own member record: "tid" (not empty) and at least one of
// "nick", "bits", "custom".
[[nodiscard]] bool ReadMyMemberUpdate(const std::string& member_json, base::core::Property& member,
                                      Json::Value& parsed);

// Another member's nickname: "tid", "accid" (neither empty) and "nick".
[[nodiscard]] bool ReadOtherNickUpdate(const std::string& member_json, base::core::Property& member,
                                       Json::Value& parsed);

}  // namespace team_input
}  // namespace yub

#endif  // YUB_LIB_TEAM_TEAM_OP_INPUT_H_

/*
 * Turns the host's JSON texts into the records and account lists that team requests carry. A
 * reader parses its text, checks the shape, and then writes tags into the caller's record,
 * stopping with false at the first member it cannot use. Team updates run through one table that
 * pairs a JSON key with its tag and kind. The record counts only after true: a refusal in the
 * middle of an update can leave earlier tags in it.
 */
#include "yub_lib/team/team_op_input.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "extension/strings/string_number.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/helper/json_member.h"
#include "yub_service/service/team/team_records.h"

namespace yub {
namespace team_input {

namespace {

using service::TeamServiceHelper;

// How a host's member becomes a tag of the request.
enum class Kind {
  kText,
  kInt,   // the integer as given
  kFlag,  // 1 for any non-zero integer, else 0
};

struct Setting {
  const char* key;
  uint32_t tag;
  Kind kind;
};

// The first seven are those a super team takes.
constexpr size_t kSuperTeamSettings = 7;
// Order matters: ReadTeamUpdate walks the rows from the top and, for a super team, stops after
// kSuperTeamSettings of them. A row that super teams do not take belongs below be_invite_mode; one
// added above it needs the constant raised as well.
constexpr Setting kTeamSettings[] = {
    {"name", service::kTeamInfoTagName, Kind::kText},
    {"intro", service::kTeamInfoTagIntro, Kind::kText},
    {"announcement", service::kTeamInfoTagAnnouncement, Kind::kText},
    {"join_mode", service::kTeamInfoTagJoinMode, Kind::kInt},
    {"custom", service::kTeamInfoTagCustom, Kind::kText},
    {"icon", service::kTeamInfoTagIcon, Kind::kText},
    {"be_invite_mode", service::kTeamInfoTagBeInviteMode, Kind::kFlag},
    {"invite_mode", service::kTeamInfoTagInviteMode, Kind::kFlag},
    {"update_info_mode", service::kTeamInfoTagUpdateInfoMode, Kind::kFlag},
    {"update_custom_mode", service::kTeamInfoTagUpdateCustomMode, Kind::kFlag},
    {"mute_type", service::kTeamInfoTagMuteType, Kind::kInt},
};

// Writes one setting; false when the member has the wrong kind (a text
// where a number is read would otherwise become 0 and change the team).
bool PutSetting(const Json::Value& value, const Setting& setting, base::core::Property& record) {
  if (setting.kind == Kind::kText) {
    std::string text;
    if (!JsonAsString(value, text))
      return false;
    record.put_string(setting.tag, text);
    return true;
  }
  int32_t number = 0;
  if (!JsonAsInt(value, number))
    return false;
  // A kFlag of 5 or -1 is written as 1 and 0 stays 0, while a kInt of 5 is written as 5.
  record.put_int32(setting.tag, setting.kind == Kind::kFlag ? (number != 0 ? 1 : 0) : number);
  return true;
}

uint64_t TeamIdNumber(const std::string& tid) {
  uint64_t number = 0;
  (void)nbase::StringToUint64(tid, &number);
  return number;
}

// The text of a member of an object; false when absent or without a text
// form.
bool MemberText(const Json::Value& object, const char* key, std::string& out) {
  // Call this only with a value known to be an object. Without the isMember test a missing key
  // would reach JsonAsString as a null value, as if the host had sent null.
  return object.isMember(key) && JsonAsString(object[key], out);
}

}  // namespace

bool ReadAccounts(const std::string& ids_json, std::list<std::string>& accids, Json::Value& parsed) {
  if (!ParseJsonString(ids_json, parsed) || !parsed.isArray())
    return false;
  // Collected apart from `accids`, so a bad element late in the array, as in ["a", {}], leaves the
  // caller's list as it was.
  std::list<std::string> texts;
  for (const Json::Value& element : parsed) {
    std::string text;
    if (!JsonAsString(element, text))
      return false;
    texts.push_back(std::move(text));
  }
  accids.splice(accids.end(), texts);
  return true;
}

bool ReadNewTeam(const std::string& info_json, const std::string& ids_json, base::core::Property& team,
                 std::list<std::string>& accids, Json::Value& parsed) {
  // `parsed` stays null here whichever text is refused; the id list is parsed into a local value
  // instead.
  parsed = Json::Value();
  if (!TeamServiceHelper::TeamInfoJsonStrToProperty(info_json, team))
    return false;
  Json::Value ids;
  if (ReadAccounts(ids_json, accids, ids))
    return true;
  // An advanced team may be made without anybody; others need their list.
  accids.clear();
  // The type comes from the record that TeamInfoJsonStrToProperty filled above, so that call has
  // to stay first. A readable "[]" has already passed for other types too.
  return team.get_int32(service::kTeamInfoTagType) == 1;
}

bool ReadTeamUpdate(const std::string& tid, const std::string& info_json, bool all_settings,
                    base::core::Property& team, Json::Value& parsed) {
  if (!ParseJsonString(info_json, parsed) || !parsed.isObject())
    return false;
  // The id does not raise `any`, so an update that holds nothing but unknown keys is still
  // refused.
  team.put_uint64(service::kTeamInfoTagId, TeamIdNumber(tid));
  bool any = false;
  // Eleven rows or seven. With seven, {"mute_type": 1} alone counts as no setting and is refused.
  const size_t count = all_settings ? std::size(kTeamSettings) : kSuperTeamSettings;
  for (size_t i = 0; i < count; ++i) {
    const Setting& setting = kTeamSettings[i];
    if (!parsed.isMember(setting.key))
      continue;
    if (!PutSetting(parsed[setting.key], setting, team))
      return false;
    any = true;
  }
  return any;
}

bool ReadMyMemberUpdate(const std::string& member_json, base::core::Property& member, Json::Value& parsed) {
  std::string tid;
  if (!ParseJsonString(member_json, parsed) || !parsed.isObject() || !MemberText(parsed, "tid", tid) ||
      tid.empty())
    return false;
  member.put_uint64(service::kTeamMemberTagTeamId, TeamIdNumber(tid));
  bool any = false;
  std::string text;
  for (const auto& entry : {std::make_pair("nick", service::kTeamMemberTagNick),
                            std::make_pair("custom", service::kTeamMemberTagCustom)}) {
    if (!parsed.isMember(entry.first))
      continue;
    if (!MemberText(parsed, entry.first, text))
      return false;
    member.put_string(entry.second, text);
    any = true;
  }
  if (parsed.isMember("bits")) {
    // The signed read comes first, so a negative number keeps its 64-bit pattern: -1 becomes
    // 18446744073709551615. Values above the signed range are left to the unsigned read.
    uint64_t bits = 0;
    int64_t signed_bits = 0;
    if (JsonAsInt64(parsed["bits"], signed_bits))
      bits = static_cast<uint64_t>(signed_bits);
    else if (!JsonAsUInt64(parsed["bits"], bits))
      return false;
    member.put_uint64(service::kTeamMemberTagBits, bits);
    any = true;
  }
  return any;
}

bool ReadOtherNickUpdate(const std::string& member_json, base::core::Property& member, Json::Value& parsed) {
  std::string tid;
  std::string accid;
  std::string nick;
  // All three texts are checked before the first put, so a refusal leaves `member` untouched.
  if (!ParseJsonString(member_json, parsed) || !parsed.isObject() || !MemberText(parsed, "tid", tid) ||
      !MemberText(parsed, "accid", accid) || !MemberText(parsed, "nick", nick) || tid.empty() || accid.empty())
    return false;
  member.put_uint64(service::kTeamMemberTagTeamId, TeamIdNumber(tid));
  member.put_string(service::kTeamMemberTagNick, nick);
  member.put_string(service::kTeamMemberTagAccid, accid);
  return true;
}

}  // namespace team_input
}  // namespace yub

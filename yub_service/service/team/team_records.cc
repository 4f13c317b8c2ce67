/*
 * Converts team and member records between Property bags, whose values sit under fixed numeric
 * tags, and the JSON objects the host works with, and rewrites numeric-key JSON into the same
 * named keys. Two field tables drive the Property conversion in both directions, while keys with
 * rules of their own are handled by hand around the table call. The text entry points parse first,
 * convert into a copy and assign the caller's record only on success. The translators share one
 * table walker and hand back their input when nothing was translated.
 */
#include "yub_service/service/team/team_records.h"


#include <limits>
#include <memory>
#include <utility>

#include "core/core/host_named_ids.h"
#include "core/core/json_config_field.h"
#include "core/core/json_property_fields.h"
#include "extension/json/json_reader.h"
#include "extension/strings/string_number.h"

namespace yub {
namespace service {

namespace {

using base::core::JsonPropertyField;
using namespace base::core::json_field;

// The host's unsigned 32-bit numbers are stored as their signed decimal text
// (kUInt32AsInt32).
// The team record's keys but "tid" and "level"/"member_max_count", which
// have rules of their own.
constexpr JsonPropertyField kTeamFields[] = {
    {"name", kTeamInfoTagName, kText, kText},
    {"type", kTeamInfoTagType, kInt32, kUInt32AsInt32},
    {"creator", kTeamInfoTagCreator, kText, kText},
    {"prop", kTeamInfoTagProperty, kText, kText},
    {"valid", kTeamInfoTagValid, kInt32, kUInt32AsInt32},
    {"member_count", kTeamInfoTagMemberCount, kInt32, kUInt32AsInt32},
    {"list_timetag", kTeamInfoTagListTime, kUInt64, kUInt64},
    {"create_timetag", kTeamInfoTagCreateTime, kUInt64, kUInt64},
    {"update_timetag", kTeamInfoTagUpdateTime, kUInt64, kUInt64},
    {"member_valid", kTeamInfoTagMemberValid, kUInt32, kUInt32AsInt32},
    {"intro", kTeamInfoTagIntro, kText, kText},
    {"announcement", kTeamInfoTagAnnouncement, kText, kText},
    {"join_mode", kTeamInfoTagJoinMode, kUInt32, kUInt32AsInt32},
    {"custom", kTeamInfoTagCustom, kText, kText},
    {"server_custom", kTeamInfoTagServerCustom, kText, kText},
    {"icon", kTeamInfoTagIcon, kText, kText},
    {"be_invite_mode", kTeamInfoTagBeInviteMode, kInt32, kInt32},
    {"invite_mode", kTeamInfoTagInviteMode, kInt32, kInt32},
    {"update_info_mode", kTeamInfoTagUpdateInfoMode, kInt32, kInt32},
    {"update_custom_mode", kTeamInfoTagUpdateCustomMode, kInt32, kInt32},
    {"mute_all", kTeamInfoTagMuteAll, kInt32, kInt32},
    {"mute_type", kTeamInfoTagMuteType, kInt32, kInt32},
};

// The member record's keys but "tid" (text) and "invitor_accid" (written,
// never read).
constexpr JsonPropertyField kMemberFields[] = {
    {"accid", kTeamMemberTagAccid, kText, kText},
    {"type", kTeamMemberTagType, kUInt32, kUInt32AsInt32},
    {"nick", kTeamMemberTagNick, kText, kText},
    {"bits", kTeamMemberTagBits, kUInt64, kUInt64},
    {"valid", kTeamMemberTagValid, kInt32, kUInt32AsInt32},
    {"create_timetag", kTeamMemberTagCreateTime, kUInt64, kUInt64},
    {"update_timetag", kTeamMemberTagUpdateTime, kUInt64, kUInt64},
    {"custom", kTeamMemberTagCustom, kText, kText},
    {"mute", kTeamMemberTagMute, kInt32, kInt32},
};

// A value as text: a string as it is, a number by its decimal text.
std::string ValueText(const Json::Value& value) {
  if (value.isString())
    return value.asString();
  // Values above the signed range, such as 18446744073709551615, fit only this unsigned test, and
  // negative numbers fail it and are caught by the signed one below. Both tests are needed to
  // cover the full 64-bit span.
  if (value.isUInt64())
    return std::to_string(value.asUInt64());
  if (value.isInt64())
    return std::to_string(value.asInt64());
  // Null, flags, arrays, objects and fractions such as 1.5 end here as empty text rather than as
  // an error.
  return std::string();
}

// A failed parse is folded into 0, so callers cannot tell bad text from a real 0.
int64_t ParseInt64(const std::string& text) {
  int64_t value = 0;
  return nbase::StringToInt64(text, &value) ? value : 0;
}

// Parses in 64 bits so that a number outside the 32-bit range is noticed before the cast:
// "2147483648" gives 0 instead of wrapping, while "-1" gives -1.
int32_t ParseInt32(const std::string& text) {
  const int64_t value = ParseInt64(text);
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    return 0;
  return static_cast<int32_t>(value);
}

// A numeric-key table: keys copied as they are, keys read as 32-bit and
// 64-bit numbers.
struct NumberKey {
  const char* number;
  const char* name;
};
// Bare pointers with counts let one walker serve tables of any length. The arrays must outlive the
// table, which the constants below do.
struct NumberKeyTable {
  const NumberKey* copied;
  size_t copied_count;
  const NumberKey* int32s;
  size_t int32_count;
  const NumberKey* int64s;
  size_t int64_count;
};

// The numbers equal the TeamInfoTag values, for example "14" and kTeamInfoTagIntro. Key "6" has no
// row because it fills two names; TranslateTeamInfoJsonValueWithNumberKeys handles it.
constexpr NumberKey kTeamCopied[] = {{"1", "tid"},           {"3", "name"},    {"5", "creator"},
                                     {"7", "prop"},          {"14", "intro"},  {"15", "announcement"},
                                     {"18", "custom"},       {"19", "server_custom"}, {"20", "icon"}};
constexpr NumberKey kTeamInt32[] = {{"4", "type"},
                                    {"8", "valid"},
                                    {"9", "member_count"},
                                    {"13", "member_valid"},
                                    {"16", "join_mode"},
                                    {"21", "be_invite_mode"},
                                    {"22", "invite_mode"},
                                    {"23", "update_info_mode"},
                                    {"24", "update_custom_mode"},
                                    {"100", "mute_all"},
                                    {"101", "mute_type"}};
constexpr NumberKey kTeamInt64[] = {{"10", "list_timetag"}, {"11", "create_timetag"}, {"12", "update_timetag"}};

// Numbered like TeamMemberTag. Tags 6, 8 and 14 have no row, so their values do not reach the
// translated object.
constexpr NumberKey kMemberCopied[] = {{"1", "tid"}, {"3", "accid"}, {"5", "nick"}, {"12", "custom"}};
constexpr NumberKey kMemberInt32[] = {{"4", "type"}, {"9", "valid"}, {"13", "mute"}};
constexpr NumberKey kMemberInt64[] = {{"7", "bits"}, {"10", "create_timetag"}, {"11", "update_timetag"}};

// Cards have a numbering of their own: "3" is the name here but the account in a member record, so
// the table groups must not be mixed.
constexpr NumberKey kCardCopied[] = {{"1", "accid"}, {"3", "name"},   {"4", "icon"},   {"5", "sign"},
                                     {"7", "email"}, {"8", "birth"},  {"9", "mobile"}, {"10", "ex"}};
constexpr NumberKey kCardInt32[] = {{"6", "gender"}};
constexpr NumberKey kCardInt64[] = {{"12", "create_timetag"}, {"13", "update_timetag"}};

// The array lengths are deduced, so a count cannot drift from its table when a row is added. The
// argument position picks the conversion: copied, 32-bit, 64-bit.
template <size_t A, size_t B, size_t C>
constexpr NumberKeyTable MakeTable(const NumberKey (&copied)[A], const NumberKey (&int32s)[B],
                                   const NumberKey (&int64s)[C]) {
  return {copied, A, int32s, B, int64s, C};
}

// Translates the keys of `table`; false when none was there.
bool TranslateKeys(const Json::Value& in, const NumberKeyTable& table, Json::Value& out) {
  // Presence of a key is enough to count. With the member tables {"4": "x"} yields "type": 0 and
  // true, because unreadable numbers become 0 and do not stop the walk.
  bool any = false;
  for (size_t i = 0; i < table.copied_count; ++i) {
    if (in.isMember(table.copied[i].number)) {
      // The value keeps its JSON type, so a "tid" that came in as text stays text and one that
      // came in as a number stays a number.
      out[table.copied[i].name] = in[table.copied[i].number];
      any = true;
    }
  }
  for (size_t i = 0; i < table.int32_count; ++i) {
    if (in.isMember(table.int32s[i].number)) {
      // Going through ValueText accepts both spellings of a number: 2 and "2" each give the number
      // 2.
      out[table.int32s[i].name] = ParseInt32(ValueText(in[table.int32s[i].number]));
      any = true;
    }
  }
  for (size_t i = 0; i < table.int64_count; ++i) {
    if (in.isMember(table.int64s[i].number)) {
      // The cast names the JSON library's own 64-bit type, so the choice of constructor does not
      // hang on which built-in type int64_t is on the platform.
      out[table.int64s[i].name] = Json::Int64(ParseInt64(ValueText(in[table.int64s[i].number])));
      any = true;
    }
  }
  return any;
}

struct EnumName {
  int32_t id;
  const char* name;
};

// An id without a row, such as 401, has no name, and NotificationEnumText gives "" for it.
constexpr EnumName kNotificationNames[] = {
    {kNotificationIdTeamInvite, "kNotificationIdTeamInvite"},
    {kNotificationIdTeamKick, "kNotificationIdTeamKick"},
    {kNotificationIdTeamLeave, "kNotificationIdTeamLeave"},
    {kNotificationIdTeamUpdate, "kNotificationIdTeamUpdate"},
    {kNotificationIdTeamDismiss, "kNotificationIdTeamDismiss"},
    {kNotificationIdTeamApplyPass, "kNotificationIdTeamApplyPass"},
    {kNotificationIdTeamOwnerTransfer, "kNotificationIdTeamOwnerTransfer"},
    {kNotificationIdTeamAddManager, "kNotificationIdTeamAddManager"},
    {kNotificationIdTeamRemoveManager, "kNotificationIdTeamRemoveManager"},
    {kNotificationIdTeamInviteAccept, "kNotificationIdTeamInviteAccept"},
    {kNotificationIdTeamMuteMember, "kNotificationIdTeamMuteMember"},
    {kNotificationIdNetcallMiss, "kNotificationIdNetcallMiss"},
    {kNotificationIdNetcallBill, "kNotificationIdNetcallBill"},
    {kNotificationIdTeamSyncCreate, "kNotificationIdTeamSyncCreate"},
    {kNotificationIdTeamMemberChanged, "kNotificationIdTeamMemberChanged"},
    {kNotificationIdTeamSyncUpdateTlist, "kNotificationIdTeamSyncUpdateTlist"},
    {kNotificationIdLocalCreateTeam, "kNotificationIdLocalCreateTeam"},
    {kNotificationIdLocalApplyTeam, "kNotificationIdLocalApplyTeam"},
    {kNotificationIdLocalRejectApply, "kNotificationIdLocalRejectApply"},
    {kNotificationIdLocalRejectInvite, "kNotificationIdLocalRejectInvite"},
    {kNotificationIdLocalUpdateMemberProperty, "kNotificationIdLocalUpdateMemberProperty"},
    {kNotificationIdLocalUpdateOtherNick, "kNotificationIdLocalUpdateOtherNick"},
    {kNotificationIdLocalGetTeamInfo, "kNotificationIdLocalGetTeamInfo"},
    {kNotificationIdLocalGetTeamList, "kNotificationIdLocalGetTeamList"},
    {kNotificationIdLocalMuteMember, "kNotificationIdLocalMuteMember"},
    {kNotificationIdNetcallReject, "kNotificationIdNetcallReject"},
    {kNotificationIdNetcallCancel, "kNotificationIdNetcallCancel"},
};

}  // namespace

// The result points at a string literal: it is never null, needs no freeing and stays valid for
// the life of the process.
const char* NotificationEnumText(int32_t id) {
  for (const EnumName& entry : kNotificationNames) {
    if (entry.id == id)
      return entry.name;
  }
  return "";
}

namespace {

// The type must match exactly: the text [1] asked for as an object fails. Parsing into a local
// keeps a rejected value from ever showing in `out`.
bool ParseJsonOf(const std::string& text, Json::ValueType type, Json::Value& out) {
  Json::Value parsed;
  if (!base::extension::ParseJson(text, parsed) || parsed.type() != type) {
    out = Json::Value();
    return false;
  }
  out = std::move(parsed);
  return true;
}

}  // namespace

bool ParseJsonObject(const std::string& text, Json::Value& out) { return ParseJsonOf(text, Json::objectValue, out); }

bool ParseJsonArray(const std::string& text, Json::Value& out) { return ParseJsonOf(text, Json::arrayValue, out); }

Json::Value TeamServiceHelper::TeamInfoPropertyToJsonValue(const base::core::Property& team) {
  Json::Value json(Json::objectValue);
  if (team.has_tag(kTeamInfoTagId))
    json["tid"] = Json::UInt64(team.get_uint64(kTeamInfoTagId));
  // One tag feeds two keys: a level of 200 gives both "level": 200 and "member_max_count": 200.
  if (team.has_tag(kTeamInfoTagLevel)) {
    json["level"] = team.get_int32(kTeamInfoTagLevel);
    json["member_max_count"] = team.get_int32(kTeamInfoTagLevel);
  }
  base::core::PropertyToJson(kTeamFields, team, json);
  // Must follow PropertyToJson, which writes "creator" from the table; run earlier, the removal
  // would find nothing and the refused account would still go out.
  if (!base::core::FieldHostCanName(team.get_string(kTeamInfoTagCreator), kTeamInfoTagCreator, "a team's information"))
    json.removeMember("creator");
  return json;
}

Json::Value TeamServiceHelper::TeamListPropertyToJsonValue(const base::core::Property& member) {
  Json::Value json(Json::objectValue);
  // The team id is text in a member's JSON but a number in a team's JSON. ReadTeamId accepts
  // either form.
  if (member.has_tag(kTeamMemberTagTeamId))
    json["tid"] = std::to_string(member.get_uint64(kTeamMemberTagTeamId));
  base::core::PropertyToJson(kMemberFields, member, json);
  // Kept out of kMemberFields because TeamListJsonValueToProperty reads through that same table,
  // so a row there would make the key readable too.
  if (member.has_tag(kTeamMemberTagInvitorAccid))
    json["invitor_accid"] = member.get_string(kTeamMemberTagInvitorAccid);
  return json;
}

namespace {

// "tid" as text (a number by its decimal text); text that is no number is 0.
void ReadTeamId(const Json::Value& json, uint32_t tag, base::core::Property& record) {
  // Without the key the record keeps the id it had. A present but unreadable id overwrites it with
  // 0 and does not make the conversion fail.
  if (!json.isMember("tid"))
    return;
  const std::string text = ValueText(json["tid"]);
  uint64_t id = 0;
  if (!nbase::StringToUint64(text, &id))
    id = 0;
  record.put_uint64(tag, id);
}

}  // namespace

// Writes into `team` as it goes, so a false return can leave some keys already stored. A caller
// that needs all or nothing passes a copy, as TeamInfoJsonStrToProperty does.
bool TeamServiceHelper::TeamInfoJsonValueToProperty(const Json::Value& json, base::core::Property& team) {
  if (!json.isObject())
    return false;
  ReadTeamId(json, kTeamInfoTagId, team);
  bool kinds = base::core::JsonToProperty(kTeamFields, json, team);
  // "member_max_count" wins when both keys are there: with "level" 50 and "member_max_count" 200
  // the record gets 200, and "level" is not even checked for its type.
  const char* level_key = json.isMember("member_max_count") ? "member_max_count"
                          : json.isMember("level")          ? "level"
                                                            : nullptr;
  uint32_t level = 0;
  // Read as unsigned and stored as the signed number with the same bits, so 4294967295 becomes -1.
  if (level_key && base::core::ReadJsonInteger(json[level_key], level))
    team.put_int32(kTeamInfoTagLevel, static_cast<int32_t>(level));
  else if (level_key)
    kinds = false;
  return kinds;
}

bool TeamServiceHelper::TeamListJsonValueToProperty(const Json::Value& json, base::core::Property& member) {
  if (!json.isObject())
    return false;
  ReadTeamId(json, kTeamMemberTagTeamId, member);
  return base::core::JsonToProperty(kMemberFields, json, member);
}

bool TeamServiceHelper::TeamInfoJsonStrToProperty(const std::string& text, base::core::Property& team) {
  Json::Value json;
  // The copy starts from the caller's record, not from an empty one, so keys absent from the text
  // keep their present values after the final move.
  base::core::Property read = team;
  if (!ParseJsonObject(text, json) || !TeamInfoJsonValueToProperty(json, read))
    return false;
  team = std::move(read);
  return true;
}

bool TeamServiceHelper::TeamListJsonStrToProperty(const std::string& text, base::core::Property& member) {
  Json::Value json;
  base::core::Property read = member;
  if (!ParseJsonObject(text, json) || !TeamListJsonValueToProperty(json, read))
    return false;
  member = std::move(read);
  return true;
}

Json::Value TeamServiceHelper::TranslateTeamInfoJsonValueWithNumberKeys(const Json::Value& json) {
  if (!json.isObject())
    return json;
  Json::Value out(Json::objectValue);
  bool any = TranslateKeys(json, MakeTable(kTeamCopied, kTeamInt32, kTeamInt64), out);
  // Key "6" is preferred. The named capacity is accepted as well, so an object that carries only
  // "member_max_count" still counts as translated and gains a "level".
  const char* level_key = json.isMember("6") ? "6" : json.isMember("member_max_count") ? "member_max_count" : nullptr;
  if (level_key) {
    const int32_t level = ParseInt32(ValueText(json[level_key]));
    out["level"] = level;
    out["member_max_count"] = level;
    any = true;
  }
  // The fallback lets an object that already has named keys pass through whole. Once one key was
  // translated, keys without a row are dropped from the result.
  return any ? out : json;
}

Json::Value TeamServiceHelper::TranslateTeamListJsonValueWithNumberKeys(const Json::Value& json) {
  if (!json.isObject())
    return json;
  Json::Value out(Json::objectValue);
  return TranslateKeys(json, MakeTable(kMemberCopied, kMemberInt32, kMemberInt64), out) ? out : json;
}

Json::Value TeamServiceHelper::TranslateUinfosJson(const Json::Value& json) {
  if (!json.isArray())
    return json;
  Json::Value out(Json::arrayValue);
  // Elements that are no objects, and cards without a known key, are skipped, so positions in the
  // result need not match those in the input.
  for (const Json::Value& card : json) {
    if (!card.isObject())
      continue;
    Json::Value named(Json::objectValue);
    if (TranslateKeys(card, MakeTable(kCardCopied, kCardInt32, kCardInt64), named))
      out.append(named);
  }
  // When no card was translated the whole input goes back, skipped elements included.
  return out.empty() ? json : out;
}

}  // namespace service
}  // namespace yub

/*
 * Moves talk messages between the host's message JSON, a tagged Property, a stored MsgLog row and
 * the compact setting text kept in that row. Two tables steer the work: SettingRows pairs each
 * delivery option's names with its tag, and JsonRules decides when and how a member of the host's
 * JSON becomes a tag. The JSON builders work out the talk id and the sender members by comparing
 * the sender with the logged-in account, so the same message gives different JSON for different
 * accounts. The remaining helpers name message features, recognise own messages and join or split
 * message ids.
 */
#include "yub_lib/helper/talk_helper.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/core/yub_core.h"
#include "core/core/yub_core_registry.h"
#include "core/core/system_info.h"
#include "extension/strings/string_util.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/helper/json_member.h"

namespace yub {

namespace {

// Selects how an option is read and written. The only kBool row has no tag, so code that works on
// a Property meets just the other two kinds and treats whatever is not kString as a number.
enum class SettingKind { kNumber, kString, kBool };

// One delivery option: its name in the stored setting text, its tag, the
// name a message JSON built from a Property gives it, and the name the host
// spells it with in a message JSON it sends.
struct SettingRow {
  const char* setting_key;
  int tag;  // -1: no tag
  SettingKind kind;
  const char* property_json_key;
  const char* message_json_key;
};

// The setting key is what stored rows contain, so changing one makes that option unreadable in
// rows already written. Names can differ by form: the stored "anti_spam_buz_id" is
// "anti_spam_business_id" in a host's message. An option that should also travel from a host's
// message into a Property needs a rule in JsonRules as well.
const std::vector<SettingRow>& SettingRows() {
  // Never destroyed: the library's threads may read it through the process's exit.
  static const std::vector<SettingRow>& rows = *new std::vector<SettingRow>{
      {"cloud_history", kTalkTagCloudHistory, SettingKind::kNumber, "cloud_history", "cloud_history"},
      {"roam_msg", kTalkTagRoamMsg, SettingKind::kNumber, "roam_msg", "roam_msg"},
      {"sync_msg", kTalkTagSyncMsg, SettingKind::kNumber, "sync_msg", "sync_msg"},
      {"push_need_badge", kTalkTagPushNeedBadge, SettingKind::kNumber, "push_need_badge", "push_need_badge"},
      {"push_enable", kTalkTagPushEnable, SettingKind::kNumber, "push_enable", "push_enable"},
      {"push_payload", kTalkTagPushPayload, SettingKind::kString, "push_payload", "push_payload"},
      {"push_content", kTalkTagPushContent, SettingKind::kString, "push_content", "push_content"},
      {"push_prefix", kTalkTagPushPrefix, SettingKind::kNumber, "push_prefix", "push_prefix"},
      {"routable_msg", kTalkTagRoutableMsg, SettingKind::kNumber, "routable_msg", "routable_msg"},
      {"offline_msg", kTalkTagOfflineMsg, SettingKind::kNumber, "offline_msg", "offline_msg"},
      {"force_push_list", kTalkTagForcePushList, SettingKind::kString, "force_push_list", "force_push_list"},
      {"force_push_content", kTalkTagForcePushContent, SettingKind::kString, "force_push_content",
       "force_push_content"},
      {"is_force_push", kTalkTagIsForcePush, SettingKind::kNumber, "is_force_push", "is_force_push"},
      {"anti_spam_enable", kTalkTagAntiSpamEnable, SettingKind::kNumber, "anti_spam_enable", "anti_spam_enable"},
      {"anti_spam_content", kTalkTagAntiSpamContent, SettingKind::kString, "anti_spam_content",
       "anti_spam_content"},
      {"anti_spam_buz_id", kTalkTagAntiSpamBusinessId, SettingKind::kString, "anti_spam_buz_id",
       "anti_spam_business_id"},
      {"anti_spam_by_quelt", kTalkTagAntiSpamUsingQuelt, SettingKind::kNumber, "anti_spam_by_quelt",
       "anti_spam_using_quelt"},
      {"client_anti_spam", kTalkTagClientAntiSpamHitting, SettingKind::kNumber, "client_anti_spam_hitting",
       "client_anti_spam_hitting"},
      {"team_msg_ack", kTalkTagTeamMsgAck, SettingKind::kNumber, "team_msg_ack", "team_msg_ack"},
      {"team_msg_ack_sent", -1, SettingKind::kBool, "team_msg_ack_sent", "team_msg_ack_sent"},
      {"team_msg_unread_count", kTalkTagTeamMsgUnreadCount, SettingKind::kNumber, "team_msg_unread_count",
       "team_msg_unread_count"},
  };
  return rows;
}

// Takes the leading digits and never throws: "12ab" gives 12, and an empty or non-numeric text
// gives 0.
int32_t LeadingInt(const std::string& text) { return std::atoi(text.c_str()); }

int64_t LeadingInt64(const std::string& text) { return std::atoll(text.c_str()); }

// Setting members of a Property, under the setting key or the message key.
void PropertySettingMembers(const base::core::Property& msg, Json::Value& out, bool setting_keys) {
  for (const SettingRow& row : SettingRows()) {
    // Options the message does not carry are left out instead of being written as 0 or empty text.
    if (row.tag < 0 || !msg.has_tag(row.tag))
      continue;
    // The row's names are literals: the object keeps pointers, not copies.
    const Json::StaticString key(setting_keys ? row.setting_key : row.property_json_key);
    // Numbers are also fetched as text and then parsed, so a text without leading digits comes out
    // as 0.
    const std::string text = msg.get_string(row.tag);
    if (row.kind == SettingKind::kString)
      out[key] = text;
    else
      out[key] = Json::Int64(LeadingInt64(text));
  }
}

// Writes the sender members as seen by the logged-in account. For "amy", a message from "bob" to
// team "77" gets from_id "bob" and to_accid "amy"; the team is then found only in talk_id. An own
// message keeps its real recipient and gets no from_nick.
void ApplySenderRule(const std::string& from, const std::string& from_nick, const std::string& to,
                     Json::Value& out) {
  const std::string me = CurrentAccount();
  if (from == me) {
    out["from_id"] = me;
    out["to_accid"] = to;
  } else {
    out["from_id"] = from;
    out["from_nick"] = from_nick;
    out["to_accid"] = me;
  }
}

// Finds the conversation a message belongs to, which is the other side as seen from this account.
// Logged in as "amy", a P2P message from "bob" to "amy" and one from "amy" to "bob" both give
// "bob", so both directions share one talk. Outside P2P the recipient is the talk, whoever sent
// it. An empty sender counts as this account, and without a core the id is empty.
std::string TalkIdOf(const std::string& to, const std::string& from, int32_t session_type) {
  auto core = base::core::IYubCore_Get(0);
  if (!core)
    return std::string();
  if (from.empty() || from == core->GetUid())
    return to;
  if (session_type != kYUBSessionTypeP2P)
    return to;
  return from;
}

// A rule of the message-JSON-to-Property conversion.
enum class When { kAlways, kNonEmptyString, kString, kInteger, kPresent };
// The name gives the type read from JSON, not always the type stored: kInt64 is stored as uint64
// and kBoolFlag as a uint32 of 1 or 0.
enum class As { kString, kUInt, kInt, kInt64, kUInt64, kBoolFlag };

// `when` is asked first and only skips the member; `as` is applied after it, and a failure there
// ends the whole conversion.
struct JsonRule {
  const char* key;
  uint32_t tag;
  When when;
  As as;
};

// kAlways rules also run for a missing member and then write 0 or empty text. The choice of `when`
// sets how strict a member is: "push_enable": "x" is skipped under kInteger, while "team_msg_ack":
// "x" under kPresent fails the message. Passing `when` is no guarantee either: "cloud_history": -1
// is an integer but fails as kUInt. No rule reads from_id or from_nick, so a sender named in the
// JSON has no effect.
const std::vector<JsonRule>& JsonRules() {
  // Never destroyed: the library's threads may read it through the process's exit.
  static const std::vector<JsonRule>& rules = *new std::vector<JsonRule>{
      {"to_type", kTalkTagToType, When::kAlways, As::kUInt},
      {"to_accid", kTalkTagToAccid, When::kAlways, As::kString},
      {"from_device_id", kTalkTagFromDeviceId, When::kAlways, As::kString},  // kept when non-empty
      {"time", kTalkTagTime, When::kAlways, As::kInt64},
      {"msg_type", kTalkTagMsgType, When::kAlways, As::kUInt},
      {"msg_body", kTalkTagBody, When::kAlways, As::kString},
      {"msg_attach", kTalkTagAttach, When::kAlways, As::kString},
      {"client_msg_id", kTalkTagClientMsgId, When::kAlways, As::kString},
      {"server_msg_id", kTalkTagServerMsgId, When::kAlways, As::kUInt64},
      {"resend_flag", kTalkTagResendFlag, When::kAlways, As::kUInt},
      {"server_ext", kTalkTagServerExt, When::kNonEmptyString, As::kString},
      {"push_payload", kTalkTagPushPayload, When::kNonEmptyString, As::kString},
      {"push_content", kTalkTagPushContent, When::kNonEmptyString, As::kString},
      {"force_push_list", kTalkTagForcePushList, When::kString, As::kString},
      {"force_push_content", kTalkTagForcePushContent, When::kString, As::kString},
      {"is_force_push", kTalkTagIsForcePush, When::kInteger, As::kInt},
      {"anti_spam_enable", kTalkTagAntiSpamEnable, When::kInteger, As::kInt},
      {"anti_spam_content", kTalkTagAntiSpamContent, When::kString, As::kString},
      {"anti_spam_business_id", kTalkTagAntiSpamBusinessId, When::kPresent, As::kString},
      {"client_anti_spam_hitting", kTalkTagClientAntiSpamHitting, When::kPresent, As::kInt},
      {"anti_spam_using_quelt", kTalkTagAntiSpamUsingQuelt, When::kPresent, As::kInt},
      {"team_msg_ack", kTalkTagTeamMsgAck, When::kPresent, As::kInt},
      {"is_update_session", kTalkTagIsUpdateSession, When::kPresent, As::kBoolFlag},
      {"cloud_history", kTalkTagCloudHistory, When::kInteger, As::kUInt},
      {"roam_msg", kTalkTagRoamMsg, When::kInteger, As::kUInt},
      {"sync_msg", kTalkTagSyncMsg, When::kInteger, As::kUInt},
      {"routable_msg", kTalkTagRoutableMsg, When::kInteger, As::kInt},
      {"push_enable", kTalkTagPushEnable, When::kInteger, As::kInt},
      {"offline_msg", kTalkTagOfflineMsg, When::kInteger, As::kInt},
      {"push_need_badge", kTalkTagPushNeedBadge, When::kInteger, As::kInt},
      {"push_prefix", kTalkTagPushPrefix, When::kInteger, As::kInt},
      {"team_msg_unread_count", kTalkTagTeamMsgUnreadCount, When::kPresent, As::kInt},
  };
  return rules;
}

// Converts one member by its rule; false when it cannot be read as asked.
bool ApplyJsonRule(const JsonRule& rule, const Json::Value& value, base::core::Property& out) {
  switch (rule.as) {
    case As::kString: {
      std::string text;
      if (!JsonAsString(value, text))
        return false;
      // An empty device id must not overwrite one already in `out`.
      if (rule.tag == kTalkTagFromDeviceId && text.empty())
        return true;
      out.put_string(rule.tag, text);
      return true;
    }
    case As::kUInt: {
      uint32_t number = 0;
      if (!JsonAsUInt(value, number))
        return false;
      out.put_uint32(rule.tag, number);
      return true;
    }
    case As::kInt: {
      int32_t number = 0;
      if (!JsonAsInt(value, number))
        return false;
      out.put_int32(rule.tag, number);
      return true;
    }
    case As::kInt64: {
      int64_t number = 0;
      if (!JsonAsInt64(value, number))
        return false;
      out.put_uint64(rule.tag, static_cast<uint64_t>(number));
      return true;
    }
    case As::kUInt64: {
      uint64_t number = 0;
      if (!JsonAsUInt64(value, number))
        return false;
      out.put_uint64(rule.tag, number);
      return true;
    }
    case As::kBoolFlag: {
      bool flag = false;
      if (!JsonAsBool(value, flag))
        return false;
      out.put_uint32(rule.tag, flag ? 1 : 0);
      return true;
    }
  }
  return false;
}

// A null pointer means that the key is missing, whereas a JSON null counts as present:
// "team_msg_ack": null writes 0, and leaving the key out writes nothing.
bool RuleHolds(When when, const Json::Value* member) {
  switch (when) {
    case When::kAlways:
      return true;
    case When::kNonEmptyString:
      return member && member->isString() && !member->asString().empty();
    case When::kString:
      return member && member->isString();
    case When::kInteger:
      return member && JsonIsInteger(*member);
    case When::kPresent:
      return member != nullptr;
  }
  return false;
}

}  // namespace

// Without a core the account is empty, and ApplySenderRule then takes a message with an empty
// sender for an own one.
std::string CurrentAccount() {
  auto core = base::core::IYubCore_Get(0);
  return core ? core->GetUid() : std::string();
}

// A null `msg` is treated like an empty object, so the kAlways defaults are still written. Rules
// are applied straight to `out`: after false it may hold the tags of the rules that came before
// the failing one.
bool TalkMsgJsonStrToProperty(const Json::Value& msg, base::core::Property& out, bool skip_local_members) {
  if (!msg.isNull() && !msg.isObject())
    return false;
  // Never destroyed: the library's threads may read it through the process's exit.
  static const Json::Value& kNull = *new Json::Value;
  for (const JsonRule& rule : JsonRules()) {
    // Uses find instead of JsonMember because RuleHolds has to tell a missing key from a null
    // value.
    const Json::Value* member = msg.isObject() ? msg.find(rule.key, rule.key + strlen(rule.key)) : nullptr;
    if (!RuleHolds(rule.when, member))
      continue;
    if (!ApplyJsonRule(rule, member ? *member : kNull, out))
      return false;
  }
  // A message that does not mention the flag updates the session. An explicit null is a member, so
  // its rule has already stored 0 and this default does not apply.
  if (!msg.isMember("is_update_session"))
    out.put_uint32(kTalkTagIsUpdateSession, 1);
  // Handled outside the table because skip_local_members can switch it off. A value of another
  // kind is ignored and does not fail the message.
  const Json::Value& local_ext = JsonMember(msg, "local_ext");
  if (!skip_local_members && local_ext.isString() && !local_ext.asString().empty())
    out.put_string(kTalkTagLocalExt, local_ext.asString());
  return true;
}

// Reads an object whose keys are tag numbers in decimal, such as {"0": "...", "7": 5}. Members
// convert independently: an unreadable one is skipped and the others are kept. The answer is true
// even for a value that is not an object, which leaves `out` untouched.
bool TalkMsgPropertyJsonToProperty(const Json::Value& tag_keyed, base::core::Property& out) {
  // Only tags in this list are taken over; any other key is ignored. A new text tag has to be
  // added to kStringTags too, or it is read as a number.
  static const uint32_t kOrder[] = {0,   1,   7,   8,  9,  10, 11,  12,  13,   100, 101,
                                    102, 5,   15,  17, 16, 107, 108, 109, 110, 105, 20,
                                    18,  19,  21,  22, 28, 1003, 23, 25,  24,  26,  112};
  static const uint32_t kStringTags[] = {0, 1, 5, 9, 10, 11, 15, 16, 17, 18, 19, 22, 23, 1003};
  if (!tag_keyed.isObject())
    return true;
  for (uint32_t tag : kOrder) {
    const std::string key = std::to_string(tag);
    const Json::Value& member = JsonMember(tag_keyed, key.c_str());
    // JsonMember gives null for a missing key as well, and null converts to 0 or empty text.
    // Without this test absent tags would be written with those values.
    if (!tag_keyed.isMember(key))
      continue;
    bool is_string = false;
    for (uint32_t string_tag : kStringTags)
      is_string = is_string || string_tag == tag;
    if (is_string) {
      std::string text;
      if (JsonAsString(member, text))
        out.put_string(tag, text);
    } else if (tag == kTalkTagTime || tag == kTalkTagServerMsgId) {
      // These two need the 64-bit reader: a value like 1700000000000 is beyond 4294967295 and the
      // 32-bit reader below would refuse it.
      uint64_t number = 0;
      if (JsonAsUInt64(member, number))
        out.put_uint64(tag, number);
    } else {
      uint32_t number = 0;
      if (JsonAsUInt(member, number))
        out.put_uint32(tag, number);
    }
  }
  return true;
}

// Adds what AssembleTalkMsgMembers leaves out: the sender, the recipient and local_ext. Call that
// one directly when these should not appear.
void TalkMsgPropertyToJson(const base::core::Property& msg, Json::Value& out) {
  AssembleTalkMsgMembers(msg, out);
  ApplySenderRule(msg.get_string(kTalkTagFromId), msg.get_string(kTalkTagFromNick),
                  msg.get_string(kTalkTagToAccid), out);
  out["local_ext"] = msg.get_string(kTalkTagLocalExt);
}

void AssembleTalkMsgMembers(const base::core::Property& msg, Json::Value& out) {
  // Member names are literals: the object keeps pointers to them, not copies.
  auto member = [&out](const char* literal) -> Json::Value& { return out[Json::StaticString(literal)]; };
  member("client_msg_id") = msg.get_string(kTalkTagClientMsgId);
  member("server_msg_id") = Json::UInt64(msg.get_uint64(kTalkTagServerMsgId));
  member("to_type") = msg.get_int32(kTalkTagToType);
  member("from_client_type") = msg.get_int32(kTalkTagFromClientType);
  member("from_device_id") = msg.get_string(kTalkTagFromDeviceId);
  member("talk_id") = GetTalkId(msg);
  member("msg_body") = msg.get_string(kTalkTagBody);
  member("msg_attach") = msg.get_string(kTalkTagAttach);
  member("msg_type") = msg.get_int32(kTalkTagMsgType);
  member("time") = Json::UInt64(msg.get_uint64(kTalkTagTime));
  member("log_status") = msg.get_int32(kTalkTagLogStatus);
  member("log_sub_status") = msg.get_int32(kTalkTagLogSubStatus);
  member("res_id") = msg.get_string(kTalkTagClientMsgId);
  member("server_ext") = msg.get_string(kTalkTagServerExt);
  AssembleTalkMsgSetting(msg, out);
}

// The row keeps the server message id, in backup_ext1, and to_type as texts, so both are parsed
// here and become 0 when empty.
void TalkMsglogToJson(const service::MsgLog& log, Json::Value& out) {
  out["client_msg_id"] = log.uuid;
  out["server_msg_id"] = Json::Int64(LeadingInt64(log.backup_ext1));
  out["to_type"] = LeadingInt(log.to_type);
  ApplySenderRule(log.from_account, log.from_nick, log.to_account, out);
  out["from_client_type"] = log.from_client_type;
  out["from_device_id"] = log.from_device_id;
  out["talk_id"] = GetTalkId(log);
  out["msg_body"] = log.msg_body;
  out["msg_attach"] = log.msg_attach;
  out["msg_type"] = log.msg_content_type;
  out["time"] = Json::Int64(log.msg_time);
  out["log_status"] = log.msg_status;
  out["log_sub_status"] = log.msg_sub_status;
  out["res_id"] = log.uuid;
  out["local_ext"] = log.local_ext;
  out["server_ext"] = log.remote_ext;
  // The result is dropped on purpose of the flow: a row whose setting text does not parse still
  // gives a complete message, just without its options.
  ParseTalkMsgSetting(log.setting, out);
  Json::Value param;
  // local_res_path appears only when msg_param holds a JSON object. It is then empty if "ulk_file"
  // is missing or is an array or object.
  if (!log.msg_param.empty() && JsonParseObject(log.msg_param, param)) {
    std::string path;
    if (!JsonAsString(JsonMember(param, "ulk_file"), path))
      path.clear();
    out["local_res_path"] = path;
  }
}

// The answer reflects only the setting text, which is read last. On false the message's own tags
// are already in `out` and just the options are missing.
bool MsgLogToProperty(const service::MsgLog& log, base::core::Property& out) {
  out.put_string(kTalkTagClientMsgId, log.uuid);
  out.put_string(kTalkTagServerMsgId, log.backup_ext1);
  out.put_string(kTalkTagToAccid, log.to_account);
  out.put_string(kTalkTagToType, log.to_type);
  out.put_string(kTalkTagFromId, log.from_account);
  out.put_int32(kTalkTagFromClientType, log.from_client_type);
  out.put_string(kTalkTagFromDeviceId, log.from_device_id);
  out.put_string(kTalkTagFromNick, log.from_nick);
  out.put_string(kTalkTagBody, log.msg_body);
  out.put_string(kTalkTagAttach, log.msg_attach);
  out.put_int32(kTalkTagMsgType, log.msg_content_type);
  out.put_uint64(kTalkTagTime, static_cast<uint64_t>(log.msg_time));
  out.put_int32(kTalkTagLogStatus, log.msg_status);
  out.put_int32(kTalkTagLogSubStatus, log.msg_sub_status);
  out.put_string(kTalkTagServerExt, log.remote_ext);
  out.put_string(kTalkTagLocalExt, log.local_ext);
  return ParseTalkMsgSetting(log, out);
}

void AssembleTalkMsgSetting(const base::core::Property& msg, Json::Value& out) {
  PropertySettingMembers(msg, out, false);
}

void AssembleTalkMsgSetting(const base::core::Property& msg, std::string& out) {
  // Written under the setting keys, the names the readers look for, so that
  // no option is lost between a Property and its stored row.
  Json::Value setting;
  PropertySettingMembers(msg, setting, true);
  out = GetNoStyledJsonString(setting);
}

// Produces the stored setting text from a message JSON, looking for the setting key first and for
// the host's spelling only if that is missing. {"anti_spam_business_id": "b1"} is therefore stored
// as {"anti_spam_buz_id": "b1"}, and with both present the setting key wins. An option that does
// not convert, such as 1.5 for "push_enable", is dropped without affecting the rest.
void AssembleTalkMsgSetting(const Json::Value& msg, std::string& out) {
  Json::Value setting;
  for (const SettingRow& row : SettingRows()) {
    const Json::Value* member = nullptr;
    if (msg.isObject()) {
      member = msg.find(row.setting_key, row.setting_key + strlen(row.setting_key));
      if (!member)
        member = msg.find(row.message_json_key, row.message_json_key + strlen(row.message_json_key));
    }
    if (!member)
      continue;
    if (row.kind == SettingKind::kString) {
      std::string text;
      if (JsonAsString(*member, text))
        setting[row.setting_key] = text;
    } else if (row.kind == SettingKind::kBool) {
      bool flag = false;
      if (JsonAsBool(*member, flag))
        setting[row.setting_key] = flag;
    } else {
      int32_t number = 0;
      if (JsonAsInt(*member, number))
        setting[row.setting_key] = number;
    }
  }
  out = GetNoStyledJsonString(setting);
}

// Copies the values as they are, without checking their kind, and ignores keys outside the table.
// If the text is not an object, `out` is untouched. Members of `out` with the same names are
// replaced.
bool ParseTalkMsgSetting(const std::string& setting, Json::Value& out) {
  Json::Value parsed;
  if (!JsonParseObject(setting, parsed))
    return false;
  for (const SettingRow& row : SettingRows()) {
    if (parsed.isMember(row.setting_key))
      out[row.setting_key] = parsed[row.setting_key];
  }
  return true;
}

bool ParseTalkMsgSetting(const service::MsgLog& log, Json::Value& out) {
  return ParseTalkMsgSetting(log.setting, out);
}

// Unlike the JSON overload this one converts each value by its row's kind and skips those that
// fail. "team_msg_ack_sent" has no tag, so it never reaches the Property. A stored null is present
// and becomes 0 or empty text.
bool ParseTalkMsgSetting(const service::MsgLog& log, base::core::Property& out) {
  Json::Value parsed;
  if (!JsonParseObject(log.setting, parsed))
    return false;
  for (const SettingRow& row : SettingRows()) {
    if (row.tag < 0 || !parsed.isMember(row.setting_key))
      continue;
    const Json::Value& member = parsed[row.setting_key];
    if (row.kind == SettingKind::kString) {
      std::string text;
      if (JsonAsString(member, text))
        out.put_string(row.tag, text);
    } else {
      int32_t number = 0;
      if (JsonAsInt(member, number))
        out.put_int32(row.tag, number);
    }
  }
  return true;
}

std::string GetTalkId(const base::core::Property& msg) {
  return TalkIdOf(msg.get_string(kTalkTagToAccid), msg.get_string(kTalkTagFromId),
                  msg.get_int32(kTalkTagToType));
}

// An unreadable member counts as missing: without a sender the result is to_accid, and without a
// type it is decided as type 0.
std::string GetTalkId(const Json::Value& msg) {
  std::string to, from;
  int32_t type = 0;
  if (!JsonAsString(JsonMember(msg, "to_accid"), to))
    to.clear();
  if (!JsonAsString(JsonMember(msg, "from_id"), from))
    from.clear();
  if (!JsonAsInt(JsonMember(msg, "to_type"), type))
    type = 0;
  return TalkIdOf(to, from, type);
}

std::string GetTalkId(const service::MsgLog& log) {
  return TalkIdOf(log.to_account, log.from_account, LeadingInt(log.to_type));
}

// Roaming and synced messages share one name, so the feature cannot be recovered from the text. A
// value outside the enum gives "unknown".
std::string GetMsgFeatureString(MsgFeature feature) {
  switch (feature) {
    case kMsgFeatureDefault:
      return "default";
    case kMsgFeatureLeaveMsg:
      return "leave";
    case kMsgFeatureRoamMsg:
    case kMsgFeatureSyncMsg:
      return "roam";
    case kMsgFeatureCustomizedMsg:
      return "custom";
  }
  return "unknown";
}

// The account alone is not enough: a message the same account sent from another device answers
// false. An empty device id is accepted as this device, and without a core nothing counts as own.
bool IsMsgSenderIsMe(const std::string& sender, const std::string& device_id) {
  auto core = base::core::IYubCore_Get(0);
  if (!core || sender != core->GetUid())
    return false;
  return device_id.empty() || device_id == base::core::GetLoginDeviceIDEx();
}

// Neither part may be empty or contain "#", or FetchTalkMsgIdFromItemId cannot split the id again.
std::string AssembleTalkMsgId(const std::string& first, const std::string& second) {
  return first + "#" + second;
}

// Empty pieces are dropped before counting, so "a#b" and "#a##b" both give "a" and "b", while "a#"
// has one piece and "a#b#c" three, and both are refused. The outputs are set only on success.
bool FetchTalkMsgIdFromItemId(const std::string& item_id, std::string& first, std::string& second) {
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : item_id) {
    if (c == '#') {
      if (!piece.empty())
        pieces.push_back(piece);
      piece.clear();
    } else {
      piece.push_back(c);
    }
  }
  // The last piece has no "#" after it to push it in the loop.
  if (!piece.empty())
    pieces.push_back(piece);
  if (pieces.size() != 2)
    return false;
  first = pieces[0];
  second = pieces[1];
  return true;
}

}  // namespace yub

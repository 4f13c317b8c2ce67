/*
 * Two routes lead from a host's JSON to a system message Property: by way of a SysMessage record,
 * filled by ParseAndFulfillSysMessage and written out by the first AssembleSysmsgProperty, or
 * straight from the text with the second overload. The record route supplies a missing time and
 * sender, while the direct route takes them as given. AssembleSysmsgLogSetting turns a Property's
 * delivery options into a setting text, and ParseSysmsgLogSetting copies them from such a text
 * into a JSON value. One table of names, tags and kinds serves the direct route and both setting
 * functions.
 */
#include "yub_lib/helper/sysmsg_helper.h"

#include "extension/log/log.h"
#include "extension/time/time_util.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/helper/json_member.h"
#include "yub_lib/helper/talk_helper.h"

namespace yub {

namespace {

bool IsCustomizedType(int32_t type) { return type == 100 || type == 101 || type == 103; }

// A flag is given only as an unsigned integer; any value but 0 means 1.
int32_t ReadFlag(const Json::Value& msg, const char* key) {
  // -1 covers a missing member, a boolean, a negative number and a fraction alike: 5 gives 1, 0
  // gives 0, but true gives -1.
  const Json::Value& member = JsonMember(msg, key);
  if (!member.isIntegral() || member.isBool() || !member.isUInt())
    return -1;
  return member.asUInt() != 0 ? 1 : 0;
}

// Writing no tag for -1 keeps "not given" distinct from 0 when has_tag is asked later.
void PutFlag(base::core::Property& out, uint32_t tag, int32_t flag) {
  if (flag != -1)
    out.put_string(tag, flag == 1 ? "1" : "0");
}

bool IsUnsignedInteger(const Json::Value& member) {
  return member.isIntegral() && !member.isBool() && member.isUInt();
}

struct SettingMember {
  const char* key;
  uint32_t tag;
  bool is_string;
};

// An option added here is picked up by the direct route and the setting text, but the SysMessage
// route names its members one by one and must be extended separately.
const SettingMember kSettingMembers[] = {
    {"custom_save_flag", kSysMsgTagCustomSaveFlag, false}, {"push_enable", kSysMsgTagPushEnable, false},
    {"push_need_badge", kSysMsgTagPushNeedBadge, false},   {"push_prefix", kSysMsgTagPushPrefix, false},
    {"anti_spam_enable", kSysMsgTagAntiSpamEnable, false}, {"push_payload", kSysMsgTagPushPayload, true},
    {"custom_apns_text", kSysMsgTagCustomApnsText, true},  {"anti_spam_content", kSysMsgTagAntiSpamContent, true},
};

}  // namespace

bool ParseAndFulfillSysMessage(const std::string& json, SysMessage& out) {
  Json::Value msg;
  if (!JsonParseObject(json, msg))
    return false;
  // Work on a copy, so that a failed read further down leaves `out` as it was. Members the JSON
  // does not supply here, such as msg_id, keep the caller's values.
  SysMessage record = out;
  uint64_t time = 0;
  uint32_t type = 0;
  // Missing members pass, since null reads as 0 or empty text; only a member of an unreadable
  // kind, such as an array for "attach", fails the call.
  if (!JsonAsUInt64(JsonMember(msg, "msg_time"), time) || !JsonAsUInt(JsonMember(msg, "msg_type"), type) ||
      !JsonAsString(JsonMember(msg, "to_account"), record.to_account) ||
      !JsonAsString(JsonMember(msg, "from_account"), record.from_account) ||
      !JsonAsString(JsonMember(msg, "attach"), record.attach) ||
      !JsonAsString(JsonMember(msg, "client_msg_id"), record.client_msg_id) ||
      !JsonAsString(JsonMember(msg, "anti_spam_content"), record.anti_spam_content)) {
    return false;
  }
  record.msg_time = time != 0 ? time : static_cast<uint64_t>(base::extension::GetCurrentTimestampMS());
  record.msg_type = static_cast<int32_t>(type);
  if (record.from_account.empty())
    record.from_account = CurrentAccount();
  record.custom_save_flag = ReadFlag(msg, "custom_save_flag");
  record.push_enable = ReadFlag(msg, "push_enable");
  record.push_need_badge = ReadFlag(msg, "push_need_badge");
  record.push_prefix = ReadFlag(msg, "push_prefix");
  record.anti_spam_enable = ReadFlag(msg, "anti_spam_enable");
  // These two are optional: a value that is not a string is ignored instead of failing the call,
  // and the record keeps the text it had.
  if (JsonMember(msg, "custom_apns_text").isString())
    record.custom_apns_text = msg["custom_apns_text"].asString();
  if (JsonMember(msg, "push_payload").isString())
    record.push_payload = msg["push_payload"].asString();
  out = record;
  return true;
}

bool AssembleSysmsgProperty(const SysMessage& msg, base::core::Property& out) {
  // Tested before the first put, so a refused message leaves `out` untouched.
  if (!IsCustomizedType(msg.msg_type)) {
    YLOG_ERR("AssembleSysmsgProperty：Support customized system message only!");
    return false;
  }
  out.put_uint64(kSysMsgTagTime, msg.msg_time);
  out.put_uint32(kSysMsgTagType, static_cast<uint32_t>(msg.msg_type));
  out.put_string(kSysMsgTagToAccount, msg.to_account);
  out.put_string(kSysMsgTagFromAccount, msg.from_account);
  out.put_string(kSysMsgTagAttach, msg.attach);
  out.put_uint64(kSysMsgTagMsgId, msg.msg_id);
  PutFlag(out, kSysMsgTagCustomSaveFlag, msg.custom_save_flag);
  PutFlag(out, kSysMsgTagPushEnable, msg.push_enable);
  PutFlag(out, kSysMsgTagPushNeedBadge, msg.push_need_badge);
  PutFlag(out, kSysMsgTagPushPrefix, msg.push_prefix);
  // An empty payload or push text gets no tag at all, whereas anti_spam_content below is written
  // even when empty.
  if (!msg.push_payload.empty())
    out.put_string(kSysMsgTagPushPayload, msg.push_payload);
  if (!msg.custom_apns_text.empty())
    out.put_string(kSysMsgTagCustomApnsText, msg.custom_apns_text);
  PutFlag(out, kSysMsgTagAntiSpamEnable, msg.anti_spam_enable);
  out.put_string(kSysMsgTagAntiSpamContent, msg.anti_spam_content);
  return true;
}

bool AssembleSysmsgProperty(const std::string& json, base::core::Property& out) {
  Json::Value msg;
  if (!JsonParseObject(json, msg))
    return false;
  uint32_t type = 0;
  int64_t time = 0, id = 0;
  std::string to, from, attach, anti_spam;
  // All members are read into locals first, so `out` is still untouched when one of them fails.
  if (!JsonAsUInt(JsonMember(msg, "msg_type"), type) || !JsonAsInt64(JsonMember(msg, "msg_time"), time) ||
      !JsonAsInt64(JsonMember(msg, "msg_id"), id) || !JsonAsString(JsonMember(msg, "to_account"), to) ||
      !JsonAsString(JsonMember(msg, "from_account"), from) || !JsonAsString(JsonMember(msg, "attach"), attach) ||
      !JsonAsString(JsonMember(msg, "anti_spam_content"), anti_spam)) {
    return false;
  }
  if (!IsCustomizedType(static_cast<int32_t>(type))) {
    YLOG_ERR("AssembleSysmsgProperty：Support customized system message only!");
    return false;
  }
  out.put_uint64(kSysMsgTagTime, static_cast<uint64_t>(time));
  out.put_uint32(kSysMsgTagType, type);
  out.put_string(kSysMsgTagToAccount, to);
  out.put_string(kSysMsgTagFromAccount, from);
  out.put_string(kSysMsgTagAttach, attach);
  out.put_uint64(kSysMsgTagMsgId, static_cast<uint64_t>(id));
  for (const SettingMember& member : kSettingMembers) {
    const Json::Value& value = JsonMember(msg, member.key);
    // Written after the loop from the text already converted above, so that it is present even
    // when empty.
    if (member.tag == kSysMsgTagAntiSpamContent)
      continue;
    // The number is kept as given, so 5 stays 5 here, while the record route reduces it to 1. A
    // member of the wrong kind is skipped.
    if (!member.is_string && IsUnsignedInteger(value))
      out.put_uint32(member.tag, value.asUInt());
    else if (member.is_string && value.isString() && !value.asString().empty())
      out.put_string(member.tag, value.asString());
  }
  out.put_string(kSysMsgTagAntiSpamContent, anti_spam);
  return true;
}

void AssembleSysmsgLogSetting(const base::core::Property& msg, std::string& out) {
  // Becomes an object with the first option written; with no option tagged it stays null.
  Json::Value setting;
  for (const SettingMember& member : kSettingMembers) {
    if (!msg.has_tag(member.tag))
      continue;
    if (member.is_string)
      setting[member.key] = msg.get_string(member.tag);
    else
      setting[member.key] = Json::UInt(msg.get_uint32(member.tag));
  }
  out = GetNoStyledJsonString(setting);
}

bool ParseSysmsgLogSetting(const std::string& setting, Json::Value& out) {
  Json::Value parsed;
  if (!JsonParseObject(setting, parsed))
    return false;
  // Options are merged into `out` one by one: those of the wrong kind are dropped, and other
  // members of `out` survive. `out` must be null or an object.
  for (const SettingMember& member : kSettingMembers) {
    const Json::Value& value = JsonMember(parsed, member.key);
    if (member.is_string ? value.isString() : IsUnsignedInteger(value))
      out[member.key] = value;
  }
  return true;
}

}  // namespace yub

/*
 * Converts chatroom rooms, messages and members between numbered property tags and the JSON the
 * host sees. One table per record drives both directions through the shared PropertyToJson and
 * JsonToProperty, so a field is added or changed in its row, not in the functions. In a row, the
 * first type is used when writing JSON and the second when reading it; kNone leaves the field out
 * of that direction. Tags have meaning only within their own table.
 */
#include "yub_chatroom_lib/chatroom/chatroom_helper.h"

#include <cstdint>

#include "core/core/json_property_fields.h"
#include "extension/json/json_reader.h"

namespace yub_chatroom {

namespace {

using base::core::JsonPropertyField;
using namespace base::core::json_field;

// "history_save" is kInvertedFlag: JSON 0 is tag "1", the room history does
// not keep the message. Numbers the host gives unsigned (kUInt32) are shown
// signed.
constexpr JsonPropertyField kRoomRows[] = {
    {"id", 1, kUInt64, kUInt64},
    {"name", 3, kText, kText},
    {"announcement", 4, kText, kText},
    {"broadcast_url", 5, kText, kText},
    {"valid_flag", 9, kInt32, kNone},
    {"ext", 12, kText, kText},
    {"queuelevel", 16, kInt32, kInt32},
    {"creator_id", 100, kText, kNone},
    {"online_count", 101, kInt32, kNone},
    {"mute_all", 102, kInt32, kNone},
};

// Sender details, time and room are shown to the host but not read from it, while
// "anti_spam_business_id" and "anti_spam_using_quelt" are read but not shown.
constexpr JsonPropertyField kMsgRows[] = {
    {"client_msg_id", 1, kText, kText},
    {"msg_type", 2, kInt32, kUInt32},
    {"msg_attach", 3, kText, kText},
    {"ext", 4, kText, kText},
    {"resend_flag", 5, kInt32, kUInt32},
    {"from_nick", 7, kText, kNone},
    {"from_avator", 8, kText, kNone},
    {"from_ext", 9, kText, kNone},
    {"anti_spam_enable", 10, kInt32, kUInt32},
    {"anti_spam_content", 11, kText, kText},
    {"history_save", 12, kInvertedFlag, kInvertedFlag},
    {"body", 13, kText, kText},
    {"anti_spam_business_id", 14, kNone, kText},
    {"anti_spam_using_quelt", 16, kNone, kInt32},
    {"time", 20, kUInt64, kNone},
    {"from_id", 21, kText, kNone},
    {"room_id", 22, kUInt64, kNone},
    {"from_client_type", 23, kInt32, kNone},
    {"high_priority_flag", 25, kInt32, kInt32},
};

// The host can supply only the room, account, nick, avatar and ext; the other rows are output
// only.
constexpr JsonPropertyField kMemberRows[] = {
    {"room_id", 1, kUInt64, kUInt64},
    {"account_id", 2, kText, kText},
    {"type", 3, kInt32, kNone},
    {"level", 4, kInt32, kNone},
    {"nick", 5, kText, kText},
    {"avatar", 6, kText, kText},
    {"ext", 7, kText, kText},
    {"online_state", 8, kInt32, kNone},
    {"guest_flag", 9, kInt32, kNone},
    {"enter_timetag", 10, kUInt64, kNone},
    {"is_blacklist", 12, kInt32, kNone},
    {"is_muted", 13, kInt32, kNone},
    {"valid", 14, kInt32, kNone},
    {"update_timetag", 15, kUInt64, kNone},
    {"temp_mute", 16, kInt32, kNone},
    {"temp_mute_rest_duration", 17, kUInt64, kNone},
};

}  // namespace

void ChatRoomInfoPropertyToJsonValue(const base::core::Property& room, Json::Value& out) {
  base::core::PropertyToJson(kRoomRows, room, out);
}

bool ChatRoomInfoJsonValueToProperty(const Json::Value& room, base::core::Property& out) {
  return base::core::JsonToProperty(kRoomRows, room, out);
}

// Reads into a copy, so a parse or conversion failure leaves the caller's property unchanged. The
// copy starts from the caller's present content, not from an empty property.
bool ChatRoomMsgJsonStrToProperty(const std::string& text, base::core::Property& out) {
  Json::Value msg;
  base::core::Property read = out;
  if (!base::extension::ParseJson(text, msg) || !ChatRoomMsgJsonValueToProperty(msg, read))
    return false;
  out = std::move(read);
  return true;
}

// Converts straight into the caller's property, without the fallback copy the text form makes.
bool ChatRoomMsgJsonValueToProperty(const Json::Value& msg, base::core::Property& out) {
  return base::core::JsonToProperty(kMsgRows, msg, out);
}

void ChatRoomMsgPropertyToJsonValue(const base::core::Property& msg, Json::Value& out) {
  base::core::PropertyToJson(kMsgRows, msg, out);
}

void ChatRoomMemberInfoPropertyToJsonValue(const base::core::Property& member, Json::Value& out) {
  base::core::PropertyToJson(kMemberRows, member, out);
}

bool ChatRoomMemberInfoJsonValueToProperty(const Json::Value& member, base::core::Property& out) {
  return base::core::JsonToProperty(kMemberRows, member, out);
}

// Expects an array of objects with "key" and "value" and adds to what the map already holds. The
// first entry for a key wins, since emplace does not overwrite: a=1, a=2 and then b without a
// value give a=1 and b empty. Text that is no JSON array changes nothing.
void StrArrayToMap(const std::string& text, std::map<std::string, std::string>& out) {
  Json::Value array;
  if (!base::extension::ParseJson(text, array) || !array.isArray())
    return;
  for (const Json::Value& element : array) {
    // Looking up a member by name is valid only on an object or null in JsonCpp, so other elements
    // are skipped first.
    if (!element.isObject())
      continue;
    const Json::Value& key = element["key"];
    const Json::Value& value = element["value"];
    // A member that is no text reads as absent, as a missing one does.
    out.emplace(key.isString() ? key.asString() : std::string(), value.isString() ? value.asString() : std::string());
  }
}

}  // namespace yub_chatroom

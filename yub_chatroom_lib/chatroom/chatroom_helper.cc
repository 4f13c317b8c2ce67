#include "yub_chatroom_lib/chatroom/chatroom_helper.h"

#include <cstdint>

#include "core/core/json_config_field.h"
#include "extension/json/json_reader.h"

namespace yub_chatroom {

namespace {

enum class Kind {
  kText,
  kInt,           // a signed 32-bit number
  kUnsignedInt,   // a 32-bit number the host gives unsigned
  kUint64,
  kNotSavedFlag,  // JSON "history_save" 0 <-> tag "1": the room history does not keep it
};

struct Row {
  const char* key;
  uint32_t tag;
  Kind kind;
  bool to_json;
  bool from_json;
};

constexpr Row kRoomRows[] = {
    {"id", 1, Kind::kUint64, true, true},
    {"name", 3, Kind::kText, true, true},
    {"announcement", 4, Kind::kText, true, true},
    {"broadcast_url", 5, Kind::kText, true, true},
    {"valid_flag", 9, Kind::kInt, true, false},
    {"ext", 12, Kind::kText, true, true},
    {"queuelevel", 16, Kind::kInt, true, true},
    {"creator_id", 100, Kind::kText, true, false},
    {"online_count", 101, Kind::kInt, true, false},
    {"mute_all", 102, Kind::kInt, true, false},
};

constexpr Row kMsgRows[] = {
    {"client_msg_id", 1, Kind::kText, true, true},
    {"msg_type", 2, Kind::kUnsignedInt, true, true},
    {"msg_attach", 3, Kind::kText, true, true},
    {"ext", 4, Kind::kText, true, true},
    {"resend_flag", 5, Kind::kUnsignedInt, true, true},
    {"from_nick", 7, Kind::kText, true, false},
    {"from_avator", 8, Kind::kText, true, false},
    {"from_ext", 9, Kind::kText, true, false},
    {"anti_spam_enable", 10, Kind::kUnsignedInt, true, true},
    {"anti_spam_content", 11, Kind::kText, true, true},
    {"history_save", 12, Kind::kNotSavedFlag, true, true},
    {"body", 13, Kind::kText, true, true},
    {"anti_spam_business_id", 14, Kind::kText, false, true},
    {"anti_spam_using_quelt", 16, Kind::kInt, false, true},
    {"time", 20, Kind::kUint64, true, false},
    {"from_id", 21, Kind::kText, true, false},
    {"room_id", 22, Kind::kUint64, true, false},
    {"from_client_type", 23, Kind::kInt, true, false},
    {"high_priority_flag", 25, Kind::kInt, true, true},
};

constexpr Row kMemberRows[] = {
    {"room_id", 1, Kind::kUint64, true, true},
    {"account_id", 2, Kind::kText, true, true},
    {"type", 3, Kind::kInt, true, false},
    {"level", 4, Kind::kInt, true, false},
    {"nick", 5, Kind::kText, true, true},
    {"avatar", 6, Kind::kText, true, true},
    {"ext", 7, Kind::kText, true, true},
    {"online_state", 8, Kind::kInt, true, false},
    {"guest_flag", 9, Kind::kInt, true, false},
    {"enter_timetag", 10, Kind::kUint64, true, false},
    {"is_blacklist", 12, Kind::kInt, true, false},
    {"is_muted", 13, Kind::kInt, true, false},
    {"valid", 14, Kind::kInt, true, false},
    {"update_timetag", 15, Kind::kUint64, true, false},
    {"temp_mute", 16, Kind::kInt, true, false},
    {"temp_mute_rest_duration", 17, Kind::kUint64, true, false},
};

void RowToJson(const Row& row, const base::core::Property& bag, Json::Value& out) {
  if (!row.to_json || !bag.has_tag(row.tag))
    return;
  switch (row.kind) {
    case Kind::kText:
      out[row.key] = bag.get_string(row.tag);
      break;
    case Kind::kInt:
    case Kind::kUnsignedInt:
      out[row.key] = bag.get_int32(row.tag);
      break;
    case Kind::kUint64:
      out[row.key] = Json::UInt64(bag.get_uint64(row.tag));
      break;
    case Kind::kNotSavedFlag:
      out[row.key] = bag.get_string(row.tag) == "1" ? 0 : 1;
      break;
  }
}

// False when the member is there (not null) with a value of the wrong kind.
bool RowFromJson(const Row& row, const Json::Value& object, base::core::Property& out) {
  if (!row.from_json || !object.isMember(row.key))
    return true;
  const Json::Value& value = object[row.key];
  if (value.isNull())
    return true;
  switch (row.kind) {
    case Kind::kText:
      if (!value.isString())
        return false;
      out.put_string(row.tag, value.asString());
      return true;
    case Kind::kInt: {
      int32_t number = 0;
      if (!base::core::ReadJsonInteger(value, number))
        return false;
      out.put_int32(row.tag, number);
      return true;
    }
    case Kind::kUnsignedInt: {
      uint32_t number = 0;
      if (!base::core::ReadJsonInteger(value, number))
        return false;
      out.put_uint32(row.tag, number);
      return true;
    }
    case Kind::kUint64: {
      uint64_t number = 0;
      if (!base::core::ReadJsonInteger(value, number))
        return false;
      out.put_uint64(row.tag, number);
      return true;
    }
    case Kind::kNotSavedFlag: {
      int64_t number = 0;
      if (!base::core::ReadJsonInteger(value, number))
        return false;
      out.put_int32(row.tag, number == 0 ? 1 : 0);
      return true;
    }
  }
  return false;
}

template <size_t N>
void BagToJson(const Row (&rows)[N], const base::core::Property& bag, Json::Value& out) {
  if (!out.isNull() && !out.isObject())
    return;
  for (const Row& row : rows)
    RowToJson(row, bag, out);
}

template <size_t N>
bool JsonToBag(const Row (&rows)[N], const Json::Value& object, base::core::Property& out) {
  if (!object.isObject())
    return false;
  bool kinds = true;
  for (const Row& row : rows)
    kinds = RowFromJson(row, object, out) && kinds;
  return kinds;
}

}  // namespace

void ChatRoomInfoPropertyToJsonValue(const base::core::Property& room, Json::Value& out) {
  BagToJson(kRoomRows, room, out);
}

bool ChatRoomInfoJsonValueToProperty(const Json::Value& room, base::core::Property& out) {
  return JsonToBag(kRoomRows, room, out);
}

bool ChatRoomMsgJsonStrToProperty(const std::string& text, base::core::Property& out) {
  Json::Value msg;
  base::core::Property read = out;
  if (!base::extension::ParseJson(text, msg) || !ChatRoomMsgJsonValueToProperty(msg, read))
    return false;
  out = std::move(read);
  return true;
}

bool ChatRoomMsgJsonValueToProperty(const Json::Value& msg, base::core::Property& out) {
  return JsonToBag(kMsgRows, msg, out);
}

void ChatRoomMsgPropertyToJsonValue(const base::core::Property& msg, Json::Value& out) {
  BagToJson(kMsgRows, msg, out);
}

void ChatRoomMemberInfoPropertyToJsonValue(const base::core::Property& member, Json::Value& out) {
  BagToJson(kMemberRows, member, out);
}

bool ChatRoomMemberInfoJsonValueToProperty(const Json::Value& member, base::core::Property& out) {
  return JsonToBag(kMemberRows, member, out);
}

void StrArrayToMap(const std::string& text, std::map<std::string, std::string>& out) {
  Json::Value array;
  if (!base::extension::ParseJson(text, array) || !array.isArray())
    return;
  for (const Json::Value& element : array) {
    if (!element.isObject())
      continue;
    const Json::Value& key = element["key"];
    const Json::Value& value = element["value"];
    // A member that is no text reads as absent, as a missing one does.
    out.emplace(key.isString() ? key.asString() : std::string(), value.isString() ? value.asString() : std::string());
  }
}

}  // namespace yub_chatroom

#include "yub_lib/subscribe_event/event_json.h"

#include <cstdint>

#include "yub_lib/helper/json_member.h"

namespace yub {

namespace {

enum class Kind { kText, kUInt32, kUInt64 };

struct Field {
  const char* key;
  uint32_t tag;
  Kind kind;
};

constexpr Field kEventFields[] = {
    {"event_type", 1, Kind::kUInt32},      {"event_value", 2, Kind::kUInt32},  {"msgid_client", 3, Kind::kText},
    {"config", 4, Kind::kText},            {"ttl", 5, Kind::kUInt64},          {"broadcast_type", 6, Kind::kUInt32},
    {"sync_seft", 7, Kind::kUInt32},       {"ttltype", 8, Kind::kUInt32},      {"durable", 9, Kind::kUInt32},
    {"event_time", 10, Kind::kUInt64},     {"msgid_server", 11, Kind::kText},  {"client_type", 12, Kind::kUInt32},
    {"yub_config", 13, Kind::kText},       {"multi_config", 14, Kind::kText},  {"publisher_accid", 103, Kind::kText},
    {"consid", 106, Kind::kText},
};

constexpr Field kSubscriptionFields[] = {
    {"type", 1, Kind::kUInt32},           {"ttl", 2, Kind::kUInt64},
    {"syncevent", 3, Kind::kUInt32},      {"publisher_accid", 102, Kind::kText},
    {"subscribe_accid", 104, Kind::kText}, {"subscribe_time", 105, Kind::kUInt64},
};

bool ReadField(const Json::Value& value, const Field& field, base::core::Property& out) {
  switch (field.kind) {
    case Kind::kText: {
      std::string text;
      if (!JsonAsString(value, text))
        return false;
      out.put_string(field.tag, text);
      return true;
    }
    case Kind::kUInt32: {
      uint32_t number = 0;
      if (!JsonAsUInt(value, number))
        return false;
      out.put_uint32(field.tag, number);
      return true;
    }
    case Kind::kUInt64: {
      uint64_t number = 0;
      if (!JsonAsUInt64(value, number))
        return false;
      out.put_uint64(field.tag, number);
      return true;
    }
  }
  return false;
}

template <size_t N>
Json::Value ToJson(const base::core::Property& record, const Field (&fields)[N]) {
  Json::Value value;
  for (const Field& field : fields) {
    if (!record.has_tag(field.tag))
      continue;
    switch (field.kind) {
      case Kind::kText:
        value[field.key] = record.get_string(field.tag);
        break;
      case Kind::kUInt32:
        value[field.key] = record.get_uint32(field.tag);
        break;
      case Kind::kUInt64:
        value[field.key] = Json::UInt64(record.get_uint64(field.tag));
        break;
    }
  }
  return value;
}

}  // namespace

bool EventJsonStrToProperty(const std::string& json, base::core::Property& out) {
  Json::Value object;
  if (!JsonParseObject(json, object))
    return false;
  base::core::Property event;
  for (const Field& field : kEventFields) {
    if (object.isMember(field.key) && !ReadField(object[field.key], field, event))
      return false;
  }
  out = event;
  return true;
}

Json::Value PropertyToEventJsonStr(const base::core::Property& event) { return ToJson(event, kEventFields); }

Json::Value PropertyToEventSubscribeJsonStr(const base::core::Property& subscription) {
  return ToJson(subscription, kSubscriptionFields);
}

}  // namespace yub

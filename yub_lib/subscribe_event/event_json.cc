/*
 * Two constant tables pair each JSON key with a numeric property tag, and the table-driven
 * converters of the core library use them to turn host JSON into property records and back. Events
 * go both ways through the first table, while subscriptions are only written out through the
 * second. Nothing is kept between calls.
 */
#include "yub_lib/subscribe_event/event_json.h"

#include <utility>

#include "core/core/json_property_fields.h"
#include "yub_lib/helper/json_member.h"

namespace yub {

namespace {

using base::core::JsonPropertyField;
using namespace base::core::json_field;

// The tag numbers are also used outside this table: the publish path reads tag 1 for the event
// type. As an example, {"event_type": 3, "ttl": 60} becomes a record with tag 1 = 3 and tag 5 =
// 60.
constexpr JsonPropertyField kEventFields[] = {
    {"event_type", 1, kUInt32, kUInt32},      {"event_value", 2, kUInt32, kUInt32},
    {"msgid_client", 3, kText, kText},        {"config", 4, kText, kText},
    {"ttl", 5, kUInt64, kUInt64},             {"broadcast_type", 6, kUInt32, kUInt32},
    {"sync_seft", 7, kUInt32, kUInt32},       {"ttltype", 8, kUInt32, kUInt32},
    {"durable", 9, kUInt32, kUInt32},         {"event_time", 10, kUInt64, kUInt64},
    {"msgid_server", 11, kText, kText},       {"client_type", 12, kUInt32, kUInt32},
    {"yub_config", 13, kText, kText},         {"multi_config", 14, kText, kText},
    {"publisher_accid", 103, kText, kText},   {"consid", 106, kText, kText},
};

// The same key can have another tag here than in the event table: "ttl" is 2 here and 5 there,
// "publisher_accid" 102 here and 103 there. A record must therefore be written with its own table.
constexpr JsonPropertyField kSubscriptionFields[] = {
    {"type", 1, kUInt32, kUInt32},           {"ttl", 2, kUInt64, kUInt64},
    {"syncevent", 3, kUInt32, kUInt32},      {"publisher_accid", 102, kText, kText},
    {"subscribe_accid", 104, kText, kText},  {"subscribe_time", 105, kUInt64, kUInt64},
};

}  // namespace

bool EventJsonStrToProperty(const std::string& json, base::core::Property& out) {
  Json::Value object;
  // Filled in place of `out`, so that a member failing halfway leaves the caller no half-read
  // record.
  base::core::Property event;
  // The event keeps the manager's member rules: null reads as 0 or the empty
  // text, and a text member takes a number by its text.
  if (!JsonParseObject(json, object) ||
      !base::core::JsonToProperty(kEventFields, object, event, base::core::JsonFieldReading::kLenient))
    return false;
  out = std::move(event);
  return true;
}

Json::Value PropertyToEventJsonStr(const base::core::Property& event) {
  Json::Value value;
  base::core::PropertyToJson(kEventFields, event, value);
  return value;
}

Json::Value PropertyToEventSubscribeJsonStr(const base::core::Property& subscription) {
  Json::Value value;
  base::core::PropertyToJson(kSubscriptionFields, subscription, value);
  return value;
}

}  // namespace yub

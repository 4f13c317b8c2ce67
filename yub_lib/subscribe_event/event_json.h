// The host's event and subscription JSON against their property records. Any thread.
#ifndef YUB_LIB_SUBSCRIBE_EVENT_EVENT_JSON_H_
#define YUB_LIB_SUBSCRIBE_EVENT_EVENT_JSON_H_

#include <json/value.h>

#include <string>

#include "core/core/property.h"

namespace yub {

// Every present key of the event table into its tag (numbers as unsigned
// integers of their width, texts as text). False, with `out` untouched, when
// the text is not an object or a present key does not read as its kind.
[[nodiscard]] bool EventJsonStrToProperty(const std::string& json, base::core::Property& out);
// The event object of the present tags; null for an empty record.
Json::Value PropertyToEventJsonStr(const base::core::Property& event);
// The subscription object of the present tags.
Json::Value PropertyToEventSubscribeJsonStr(const base::core::Property& subscription);

}  // namespace yub

#endif  // YUB_LIB_SUBSCRIBE_EVENT_EVENT_JSON_H_

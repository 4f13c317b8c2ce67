#ifndef YUB_CHATROOM_LIB_CHATROOM_CHATROOM_HELPER_H_
#define YUB_CHATROOM_LIB_CHATROOM_CHATROOM_HELPER_H_

// Rooms, room messages and room members between the property bags of the
// chatroom service and the JSON of the C interface. Each record is one table
// (JSON key, tag, kind, directions); absent (or null) stays absent both ways.
// A JSON member of the wrong kind for its row (a text, a flag or a fraction
// where an integer belongs, a number out of range) is left out of the bag,
// never converted or thrown, and the reading answers false: a host's input
// with such a member is refused.
// No state; any thread.

#include <json/value.h>

#include <map>
#include <string>

#include "core/core/property.h"

namespace yub_chatroom {

void ChatRoomInfoPropertyToJsonValue(const base::core::Property& room, Json::Value& out);
// False when the value is no object or a member has the wrong kind.
bool ChatRoomInfoJsonValueToProperty(const Json::Value& room, base::core::Property& out);

// False, with `out` untouched, when `text` is not a JSON object or a member
// has the wrong kind.
[[nodiscard]] bool ChatRoomMsgJsonStrToProperty(const std::string& text, base::core::Property& out);
bool ChatRoomMsgJsonValueToProperty(const Json::Value& msg, base::core::Property& out);
void ChatRoomMsgPropertyToJsonValue(const base::core::Property& msg, Json::Value& out);

void ChatRoomMemberInfoPropertyToJsonValue(const base::core::Property& member, Json::Value& out);
bool ChatRoomMemberInfoJsonValueToProperty(const Json::Value& member, base::core::Property& out);

// The "key"/"value" pairs of a JSON array of objects, in order; a key seen
// again keeps its first value; anything but an array adds nothing.
void StrArrayToMap(const std::string& text, std::map<std::string, std::string>& out);

}  // namespace yub_chatroom

#endif  // YUB_CHATROOM_LIB_CHATROOM_CHATROOM_HELPER_H_

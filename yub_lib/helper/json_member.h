// Reads of JSON members under the library's conversion rules, without the
// exceptions the JSON library raises for kinds it cannot convert.
#ifndef YUB_LIB_HELPER_JSON_MEMBER_H_
#define YUB_LIB_HELPER_JSON_MEMBER_H_

#include <json/value.h>

#include <cstdint>
#include <string>

namespace yub {

// Each answers false (and leaves `out` alone) when the value cannot be read
// as that kind: an object or array, a string where a number is read, a
// number out of range or negative for an unsigned kind, and for the integer
// kinds a boolean or a number with a fraction (cutting 0.9 to 0 would send
// another message type than the one asked for). Null reads as the empty
// text, 0 or false; booleans as "true"/"false" where a text is read.
bool JsonAsString(const Json::Value& value, std::string& out);
bool JsonAsInt(const Json::Value& value, int32_t& out);
bool JsonAsUInt(const Json::Value& value, uint32_t& out);
bool JsonAsInt64(const Json::Value& value, int64_t& out);
bool JsonAsUInt64(const Json::Value& value, uint64_t& out);
bool JsonAsBool(const Json::Value& value, bool& out);

// True when `text` comes back byte for byte from being written as a JSON
// string and read again (well-formed UTF-8). An id that does not could never
// be named by the host again.
bool JsonCarriesText(const std::string& text);

// True for a JSON number with an integral value in the signed 32-bit range.
bool JsonIsInteger(const Json::Value& value);

// The member of an object, or null for anything that is not an object.
const Json::Value& JsonMember(const Json::Value& object, const char* key);

// True when `text` parses as a JSON object.
bool JsonParseObject(const std::string& text, Json::Value& out);

}  // namespace yub

#endif  // YUB_LIB_HELPER_JSON_MEMBER_H_

/*
 * Checked reads of JSON values: a reader tests whether the value converts before converting it,
 * and answers with a bool instead of an exception. The integer readers share one template, which
 * settles null itself and leaves the rest to ReadJsonInteger. JsonMember pairs with them by
 * turning a missing key into null, so an absent member reads as empty text, 0 or false.
 */
#include "yub_lib/helper/json_member.h"

#include "core/core/json_config_field.h"
#include "core/core/host_named_ids.h"
#include "yub_lib/helper/json_helper.h"

namespace yub {

bool JsonAsString(const Json::Value& value, std::string& out) {
  if (!value.isConvertibleTo(Json::stringValue))
    return false;
  out = value.asString();
  return true;
}

namespace {

// Null reads as 0; anything else must be an integer the kind holds.
template <typename Int>
bool JsonAsInteger(const Json::Value& value, Int& out) {
  if (value.isNull()) {
    out = 0;
    return true;
  }
  return base::core::ReadJsonInteger(value, out);
}

}  // namespace

bool JsonAsInt(const Json::Value& value, int32_t& out) { return JsonAsInteger(value, out); }

bool JsonAsUInt(const Json::Value& value, uint32_t& out) { return JsonAsInteger(value, out); }

bool JsonAsInt64(const Json::Value& value, int64_t& out) { return JsonAsInteger(value, out); }

bool JsonAsUInt64(const Json::Value& value, uint64_t& out) { return JsonAsInteger(value, out); }

bool JsonAsBool(const Json::Value& value, bool& out) {
  if (!value.isConvertibleTo(Json::booleanValue))
    return false;
  out = value.asBool();
  return true;
}

bool JsonCarriesText(const std::string& text) { return base::core::HostCanName(text); }

// 3.0 passes like 3; 3.5 and 3000000000 do not.
bool JsonIsInteger(const Json::Value& value) {
  return value.isNumeric() && value.isInt();
}

// The reference points into `object`, so it must not outlive it.
const Json::Value& JsonMember(const Json::Value& object, const char* key) {
  // Never destroyed: the library's threads may read it through the process's exit.
  static const Json::Value& kNull = *new Json::Value;
  if (!object.isObject())
    return kNull;
  const Json::Value* found = object.find(key, key + std::char_traits<char>::length(key));
  return found ? *found : kNull;
}

// On false `out` may still hold a parsed array or scalar.
bool JsonParseObject(const std::string& text, Json::Value& out) {
  return ParseJsonString(text, out) && out.isObject();
}

}  // namespace yub

#include "yub_lib/helper/json_member.h"

#include "yub_lib/helper/json_helper.h"

namespace yub {

bool JsonAsString(const Json::Value& value, std::string& out) {
  if (!value.isConvertibleTo(Json::stringValue))
    return false;
  out = value.asString();
  return true;
}

bool JsonAsInt(const Json::Value& value, int32_t& out) {
  if (!value.isConvertibleTo(Json::intValue))
    return false;
  out = value.asInt();
  return true;
}

bool JsonAsUInt(const Json::Value& value, uint32_t& out) {
  if (!value.isConvertibleTo(Json::uintValue))
    return false;
  out = value.asUInt();
  return true;
}

bool JsonAsInt64(const Json::Value& value, int64_t& out) {
  if (value.isNull() || value.isBool()) {
    out = value.isBool() && value.asBool() ? 1 : 0;
    return true;
  }
  if (!value.isInt64())
    return false;
  out = value.asInt64();
  return true;
}

bool JsonAsUInt64(const Json::Value& value, uint64_t& out) {
  if (value.isNull() || value.isBool()) {
    out = value.isBool() && value.asBool() ? 1 : 0;
    return true;
  }
  if (!value.isUInt64())
    return false;
  out = value.asUInt64();
  return true;
}

bool JsonAsBool(const Json::Value& value, bool& out) {
  if (!value.isConvertibleTo(Json::booleanValue))
    return false;
  out = value.asBool();
  return true;
}

bool JsonIsInteger(const Json::Value& value) {
  return value.isNumeric() && value.isInt();
}

const Json::Value& JsonMember(const Json::Value& object, const char* key) {
  static const Json::Value kNull;
  if (!object.isObject())
    return kNull;
  const Json::Value* found = object.find(key, key + std::char_traits<char>::length(key));
  return found ? *found : kNull;
}

bool JsonParseObject(const std::string& text, Json::Value& out) {
  return ParseJsonString(text, out) && out.isObject();
}

}  // namespace yub

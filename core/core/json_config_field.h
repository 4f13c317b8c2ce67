#ifndef CORE_CORE_JSON_CONFIG_FIELD_H_
#define CORE_CORE_JSON_CONFIG_FIELD_H_

#include <cstdint>
#include <string>

#include <json/value.h>

namespace base {
namespace core {

// Readers of one configuration member: each stores the member into `field` only
// when it is present with the expected JSON type, and answers whether it did. A
// member of another type never throws and leaves the field alone.

inline bool ReadConfigBool(const Json::Value& object, const char* key, bool& field) {
  const Json::Value& value = object[key];
  if (!value.isBool())
    return false;
  field = value.asBool();
  return true;
}

inline bool ReadConfigInt64(const Json::Value& object, const char* key, int64_t& field) {
  const Json::Value& value = object[key];
  if (!value.isInt64())
    return false;
  field = value.asInt64();
  return true;
}

template <typename Int>
inline bool ReadConfigInt(const Json::Value& object, const char* key, Int& field) {
  int64_t wide = 0;
  if (!ReadConfigInt64(object, key, wide))
    return false;
  field = static_cast<Int>(wide);
  return true;
}

inline bool ReadConfigString(const Json::Value& object, const char* key, std::string& field) {
  const Json::Value& value = object[key];
  if (!value.isString())
    return false;
  field = value.asString();
  return true;
}

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_JSON_CONFIG_FIELD_H_

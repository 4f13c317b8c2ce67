#ifndef CORE_CORE_JSON_CONFIG_FIELD_H_
#define CORE_CORE_JSON_CONFIG_FIELD_H_

#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

#include <json/value.h>

namespace base {
namespace core {

// Readers of one configuration member: each stores the member into `field` only
// when it is present with the expected JSON type, and answers whether it did. A
// member of another type never throws and leaves the field alone; so does a
// number the field cannot hold (cutting 4294967296 down to 0 would pick
// another handshake, not the one asked for).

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
  static_assert(std::is_integral<Int>::value && sizeof(Int) <= sizeof(int64_t), "an integer field");
  int64_t wide = 0;
  if (!ReadConfigInt64(object, key, wide))
    return false;
  if constexpr (std::is_signed<Int>::value) {
    if (wide < std::numeric_limits<Int>::min() || wide > std::numeric_limits<Int>::max())
      return false;
  } else {
    if (wide < 0 || static_cast<uint64_t>(wide) > std::numeric_limits<Int>::max())
      return false;
  }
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

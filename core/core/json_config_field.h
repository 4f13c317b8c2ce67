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

// The one reading of an integer a host gives in JSON: a number with an
// integral value that `Int` holds (3 and 3.0 alike). A boolean, a fraction
// (0.9 would be cut to 0), a text or a number out of range is not one: false,
// and `out` is left alone.
template <typename Int>
inline bool ReadJsonInteger(const Json::Value& value, Int& out) {
  static_assert(std::is_integral<Int>::value && !std::is_same<Int, bool>::value && sizeof(Int) <= sizeof(int64_t),
                "an integer field");
  if (value.isBool() || !value.isIntegral())
    return false;
  if constexpr (std::is_signed<Int>::value) {
    if (!value.isInt64())
      return false;
    const Json::Int64 wide = value.asInt64();
    if (wide < std::numeric_limits<Int>::min() || wide > std::numeric_limits<Int>::max())
      return false;
    out = static_cast<Int>(wide);
  } else {
    if (!value.isUInt64())
      return false;
    const Json::UInt64 wide = value.asUInt64();
    if (wide > std::numeric_limits<Int>::max())
      return false;
    out = static_cast<Int>(wide);
  }
  return true;
}

inline bool ReadConfigInt64(const Json::Value& object, const char* key, int64_t& field) {
  return ReadJsonInteger(object[key], field);
}

template <typename Int>
inline bool ReadConfigInt(const Json::Value& object, const char* key, Int& field) {
  return ReadJsonInteger(object[key], field);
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

#ifndef CORE_CORE_JSON_PROPERTY_FIELDS_H_
#define CORE_CORE_JSON_PROPERTY_FIELDS_H_

// A record between its property bag and a host's JSON object, described by a
// table of fields (JSON key, tag, how the value goes each way), so that every
// record of every library is converted by the same two loops. Absent stays
// absent both ways: a tag that is not there writes no key, a key that is not
// there writes no tag, and no default is invented. Integers from JSON are read
// only through ReadJsonInteger: a fraction, a flag, a text or a number the
// field cannot hold is a wrong kind, never cut or converted.
// No state; any thread.

#include <json/value.h>

#include <cstddef>
#include <cstdint>

#include "core/core/property.h"
#include "zorvane_export.h"

namespace base {
namespace core {

// How one field's value is written to JSON or read from it. Every tag holds
// text; the kind says which number (or text) that text is. The kinds are
// unscoped in their own namespace so that a table can name them shortly
// (`using namespace base::core::json_field;` in a source file).
namespace json_field {
enum Kind : uint8_t {
  kNone,    // not carried in this direction
  kText,    // a JSON string; the tag's text unchanged
  kInt32,   // a signed 32-bit number
  kUInt32,  // an unsigned 32-bit number
  // Read as an unsigned 32-bit number and kept as its signed 32-bit text
  // (4294967295 as "-1"), the form the server reads for such a field.
  kUInt32AsInt32,
  kUInt64,  // an unsigned 64-bit number
  // A flag that says the opposite of its tag: JSON 0 is tag "1" and any other
  // integer tag "0"; tag "1" is written as 0 and any other text as 1.
  kInvertedFlag,
};
}  // namespace json_field

using JsonFieldKind = json_field::Kind;

struct JsonPropertyField {
  const char* key;
  uint32_t tag;
  JsonFieldKind to_json;
  JsonFieldKind from_json;
};

// How a member that does not hold its field's own JSON kind is read.
enum class JsonFieldReading : uint8_t {
  // Null is absent; a text field takes only a JSON string.
  kStrict,
  // Null reads as the empty text or 0; a text field also takes a number or a
  // flag by its text. Integer fields still refuse everything but integers.
  kLenient,
};

// Adds the key of every field whose tag is present to `out`, which is left as
// it is when it is neither null nor an object.
ZORVANE_EXPORT void PropertyToJson(const JsonPropertyField* fields, size_t count, const Property& bag,
                                   Json::Value& out);

// Writes the tag of every field whose key the object holds. False when
// `object` is no object, or when a member is of the wrong kind for its field:
// that member writes nothing, the others are still written, so a caller that
// refuses the whole record reads into a copy.
[[nodiscard]] ZORVANE_EXPORT bool JsonToProperty(const JsonPropertyField* fields, size_t count,
                                                 const Json::Value& object, Property& out,
                                                 JsonFieldReading reading = JsonFieldReading::kStrict);

template <size_t N>
void PropertyToJson(const JsonPropertyField (&fields)[N], const Property& bag, Json::Value& out) {
  PropertyToJson(fields, N, bag, out);
}

template <size_t N>
[[nodiscard]] bool JsonToProperty(const JsonPropertyField (&fields)[N], const Json::Value& object, Property& out,
                                  JsonFieldReading reading = JsonFieldReading::kStrict) {
  return JsonToProperty(fields, N, object, out, reading);
}

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_JSON_PROPERTY_FIELDS_H_

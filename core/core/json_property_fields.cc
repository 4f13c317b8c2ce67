/*
 * Converts records between a property bag and a JSON object by walking a table of fields.
 * PropertyToJson hands each row to WriteField, which switches on to_json; JsonToProperty looks
 * each key up and hands the member to ReadField, which switches on from_json. ReadInteger and
 * ReadText apply the strict or lenient reading before anything is put in the bag, so a refused
 * member leaves its tag untouched.
 */
#include "core/core/json_property_fields.h"

#include <string>

#include "core/core/json_config_field.h"

namespace base {
namespace core {

namespace {

void WriteField(const JsonPropertyField& field, const Property& bag, Json::Value& out) {
  if (!bag.has_tag(field.tag))
    return;
  switch (field.to_json) {
    case json_field::kNone:
      break;
    case json_field::kText:
      out[field.key] = bag.get_string(field.tag);
      break;
    case json_field::kInt32:
    // Both kinds are written signed, so a tag holding "-1" gives -1 and not 4294967295.
    case json_field::kUInt32AsInt32:
      out[field.key] = bag.get_int32(field.tag);
      break;
    case json_field::kUInt32:
      out[field.key] = bag.get_uint32(field.tag);
      break;
    case json_field::kUInt64:
      out[field.key] = Json::UInt64(bag.get_uint64(field.tag));
      break;
    case json_field::kInvertedFlag:
      out[field.key] = bag.get_string(field.tag) == "1" ? 0 : 1;
      break;
  }
}

// Null reads as 0 when lenient; otherwise only an integer `Int` holds.
template <typename Int>
bool ReadInteger(const Json::Value& value, JsonFieldReading reading, Int& out) {
  // Null has to be caught here, since ReadJsonInteger refuses it as no integer.
  if (value.isNull() && reading == JsonFieldReading::kLenient) {
    out = 0;
    return true;
  }
  return ReadJsonInteger(value, out);
}

bool ReadText(const Json::Value& value, JsonFieldReading reading, std::string& out) {
  // The test comes before asString, which throws on an array or an object.
  const bool text = reading == JsonFieldReading::kLenient ? value.isConvertibleTo(Json::stringValue)
                                                          : value.isString();
  if (!text)
    return false;
  out = value.asString();
  return true;
}

bool ReadField(const JsonPropertyField& field, const Json::Value& value, JsonFieldReading reading, Property& out) {
  switch (field.from_json) {
    case json_field::kNone:
      return true;
    case json_field::kText: {
      std::string text;
      if (!ReadText(value, reading, text))
        return false;
      out.put_string(field.tag, text);
      return true;
    }
    case json_field::kInt32: {
      int32_t number = 0;
      if (!ReadInteger(value, reading, number))
        return false;
      out.put_int32(field.tag, number);
      return true;
    }
    case json_field::kUInt32: {
      uint32_t number = 0;
      if (!ReadInteger(value, reading, number))
        return false;
      out.put_uint32(field.tag, number);
      return true;
    }
    case json_field::kUInt32AsInt32: {
      uint32_t number = 0;
      if (!ReadInteger(value, reading, number))
        return false;
      // The cast keeps the 32 bits: 3000000000 is stored as -1294967296.
      out.put_int32(field.tag, static_cast<int32_t>(number));
      return true;
    }
    case json_field::kUInt64: {
      uint64_t number = 0;
      if (!ReadInteger(value, reading, number))
        return false;
      out.put_uint64(field.tag, number);
      return true;
    }
    case json_field::kInvertedFlag: {
      // Read as 64 bits so that a large flag still counts as nonzero: 5000000000 gives tag value 0
      // instead of being refused.
      int64_t number = 0;
      if (!ReadInteger(value, reading, number))
        return false;
      out.put_int32(field.tag, number == 0 ? 1 : 0);
      return true;
    }
  }
  return false;
}

}  // namespace

void PropertyToJson(const JsonPropertyField* fields, size_t count, const Property& bag, Json::Value& out) {
  // Assigning a member of anything but an object or null throws.
  if (!out.isNull() && !out.isObject())
    return;
  // A null out becomes an object with the first member written, and stays null when no field
  // writes one.
  for (size_t i = 0; i < count; ++i)
    WriteField(fields[i], bag, out);
}

bool JsonToProperty(const JsonPropertyField* fields, size_t count, const Json::Value& object, Property& out,
                    JsonFieldReading reading) {
  if (!object.isObject())
    return false;
  bool kinds = true;
  for (size_t i = 0; i < count; ++i) {
    const JsonPropertyField& field = fields[i];
    // find returns a null pointer for a missing key, which keeps it distinct from a member whose
    // value is JSON null.
    const Json::Value* value = object.find(field.key, field.key + std::char_traits<char>::length(field.key));
    if (!value || (value->isNull() && reading == JsonFieldReading::kStrict))
      continue;
    // ReadField stands left of the &&, so the fields after a refused one are still read.
    kinds = ReadField(field, *value, reading, out) && kinds;
  }
  return kinds;
}

}  // namespace core
}  // namespace base

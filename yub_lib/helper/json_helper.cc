/*
 * Converts between JSON and the core's tagged Property records, and offers small helpers for JSON
 * held as text. Tables of rows give the JSON key, tag and type of each field: FieldsToJson walks a
 * table to build an object, and JsonToTag takes one row the other way. The functions that read
 * arrays or user info collect their results aside and hand them over only once the whole input has
 * converted, so bad input leaves the caller's data as it was. No state is kept between calls.
 */
#include "yub_lib/helper/json_helper.h"

#include "extension/json/json_reader.h"
#include "extension/json/json_writer.h"
#include "extension/log/log.h"
#include "yub_lib/helper/json_member.h"

namespace yub {

namespace {

// How a property tag becomes a JSON member.
enum class Kind { kString, kInt32, kInt8, kUInt32, kUInt64 };

// `kind` selects the Property getter and setter, so it has to match the type the tag is stored
// with. The order of rows in a table does not matter to the result, since members are found by
// key.
struct Field {
  const char* key;
  uint32_t tag;
  Kind kind;
};

constexpr Field kFriendFields[] = {
    {"accid", 4, Kind::kString},          {"flag", 5, Kind::kInt32},
    {"beflag", 6, Kind::kInt32},          {"source", 7, Kind::kInt8},
    {"alias", 8, Kind::kString},          {"bits", 9, Kind::kUInt64},
    {"ex", 10, Kind::kString},            {"create_timetag", 11, Kind::kUInt64},
    {"update_timetag", 12, Kind::kUInt64},
};
// Not a row of the table, because its text is itself JSON that AssembleFriendData has to unpack.
constexpr uint32_t kFriendServerExTag = 10010;

// Used in both directions: a row added here is written out to the host and also accepted from it.
constexpr Field kUserInfoFields[] = {
    {"accid", 1, Kind::kString},  {"name", 3, Kind::kString},   {"icon", 4, Kind::kString},
    {"sign", 5, Kind::kString},   {"gender", 6, Kind::kUInt32}, {"email", 7, Kind::kString},
    {"birth", 8, Kind::kString},  {"mobile", 9, Kind::kString}, {"ex", 10, Kind::kString},
    {"create_timetag", 12, Kind::kUInt64}, {"update_timetag", 13, Kind::kUInt64},
};

// Tag 0 is a real tag here, so 0 cannot serve as a mark for "no tag".
constexpr Field kSpecialRelationFields[] = {
    {"accid", 0, Kind::kString},          {"is_black", 2, Kind::kInt8},
    {"is_mute", 1, Kind::kInt8},          {"create_timetag", 3, Kind::kUInt64},
    {"update_timetag", 4, Kind::kUInt64},
};

constexpr Field kOtherClientFields[] = {
    {"app_account", 19, Kind::kString}, {"client_type", 3, Kind::kUInt32}, {"client_os", 4, Kind::kString},
    {"mac", 5, Kind::kString},          {"device_id", 13, Kind::kString},  {"login_time", 109, Kind::kUInt64},
    {"custom_tag", 38, Kind::kString},
};

Json::Value TagValue(const base::core::Property& property, const Field& field) {
  switch (field.kind) {
    case Kind::kString:
      return Json::Value(property.get_string(field.tag));
    case Kind::kInt32:
      return Json::Value(property.get_int32(field.tag));
    case Kind::kInt8:
      // Unsigned in spite of the kind's name: a byte of 200 is written as 200, not as -56.
      return Json::Value(static_cast<int>(property.get_uint8(field.tag)));
    case Kind::kUInt32:
      return Json::Value(property.get_uint32(field.tag));
    case Kind::kUInt64:
      // The cast names the constructor to use; where uint64_t and Json::UInt64 are different
      // types, the bare number would fit several equally well.
      return Json::Value(static_cast<Json::UInt64>(property.get_uint64(field.tag)));
  }
  return Json::Value();
}

// Writes the fields whose tags are present (or all, with `always`).
template <size_t N>
Json::Value FieldsToJson(const base::core::Property& property, const Field (&fields)[N], bool always) {
  // Starts as an object, so a record without any of the tags gives {} and not null.
  Json::Value out(Json::objectValue);
  for (const Field& field : fields) {
    if (always || property.has_tag(field.tag))
      out[field.key] = TagValue(property, field);
  }
  return out;
}

// A JSON member into a tag; false when it is not of the field's kind.
bool JsonToTag(const Json::Value& value, const Field& field, base::core::Property& property) {
  // Each case converts into a local first and puts the tag only on success, so a false return
  // leaves the property unchanged.
  std::string text;
  int32_t signed_number = 0;
  uint32_t number = 0;
  uint64_t wide = 0;
  switch (field.kind) {
    case Kind::kString:
      if (!JsonAsString(value, text))
        return false;
      property.put_string(field.tag, text);
      return true;
    case Kind::kInt32:
      if (!JsonAsInt(value, signed_number))
        return false;
      property.put_int32(field.tag, signed_number);
      return true;
    case Kind::kInt8:
      // 255 is the largest value taken; without the check the cast would turn 256 into 0.
      if (!JsonAsUInt(value, number) || number > 0xFF)
        return false;
      property.put_uint8(field.tag, static_cast<uint8_t>(number));
      return true;
    case Kind::kUInt32:
      if (!JsonAsUInt(value, number))
        return false;
      property.put_uint32(field.tag, number);
      return true;
    case Kind::kUInt64:
      if (!JsonAsUInt64(value, wide))
        return false;
      property.put_uint64(field.tag, wide);
      return true;
  }
  return false;
}

// The elements' text forms, or false when one has none.
bool ArrayTexts(const std::string& text, std::vector<std::string>& texts) {
  Json::Value value;
  if (!ParseJsonString(text, value) || !value.isArray())
    return false;
  for (const Json::Value& element : value) {
    // Numbers, booleans and null have a text form: [1, "a", true] gives "1", "a" and "true". A
    // nested array or object fails the whole call, with the earlier texts already in `texts`, so
    // callers pass a local and use it only on true.
    if (!element.isConvertibleTo(Json::stringValue))
      return false;
    texts.push_back(element.asString());
  }
  return true;
}

// Empty text counts as an empty object, while text that is no JSON object comes back unchanged.
// With {"a":1}, key "b" and value 2 the result holds both members; for key "a" without `overwrite`
// the 1 stays. A member that is null also counts as there.
template <typename T>
std::string ReplaceValue(const std::string& text, const std::string& key, const T& value, bool overwrite) {
  Json::Value root(Json::objectValue);
  if (!text.empty() && (!ParseJsonString(text, root) || !root.isObject())) {
    YLOG_APP("ReplaceValueInJsonString error Key: {0}") << key;
    return text;
  }
  if (overwrite || !root.isMember(key))
    root[key] = value;
  return GetNoStyledJsonString(root);
}

}  // namespace

bool ParseJsonString(const std::string& text, Json::Value& value) { return base::extension::ParseJson(text, value); }

// Adds behind what the list already holds; text that is not an array of convertible elements adds
// nothing.
void StrArrayToList(const std::string& text, std::list<std::string>& out) {
  std::vector<std::string> texts;
  if (ArrayTexts(text, texts))
    out.insert(out.end(), texts.begin(), texts.end());
}

// Like StrArrayToList, but repeated texts end up as one entry.
void StrArrayToSet(const std::string& text, std::set<std::string>& out) {
  std::vector<std::string> texts;
  if (ArrayTexts(text, texts))
    out.insert(texts.begin(), texts.end());
}

Json::Value ListToStrArray(const std::list<std::string>& list) {
  // Typed as an array from the start, so an empty list gives [] and not null.
  Json::Value array(Json::arrayValue);
  for (const std::string& item : list)
    array.append(item);
  return array;
}

Json::Value FetchValueFromJsonString(const std::string& text, const std::string& key) {
  Json::Value root;
  if (!ParseJsonString(text, root) || !root.isObject()) {
    YLOG_APP("FetchValueFromJsonString error Key: {0}") << key;
    return Json::Value();
  }
  // A missing key gives null, just like unreadable text or a member that is null, so the caller
  // cannot tell these apart by the result.
  return root.isMember(key) ? root[key] : Json::Value();
}

std::string ReplaceValueInJsonString(const std::string& text, const std::string& key, const std::string& value,
                                     bool overwrite) {
  return ReplaceValue(text, key, Json::Value(value), overwrite);
}

std::string ReplaceValueInJsonString(const std::string& text, const std::string& key, uint64_t value,
                                     bool overwrite) {
  return ReplaceValue(text, key, Json::Value(static_cast<Json::UInt64>(value)), overwrite);
}

std::string GetNoStyledJsonString(const Json::Value& value) { return base::extension::WriteCompactJson(value); }

std::string AssembleNotificationData(int notification_id, const Json::Value& data) {
  Json::Value root(Json::objectValue);
  root["data"] = data;
  root["id"] = notification_id;
  return GetNoStyledJsonString(root);
}

Json::Value AssembleFriendData(const base::core::Property& property) {
  Json::Value out = FieldsToJson(property, kFriendFields, false);
  if (property.has_tag(kFriendServerExTag)) {
    Json::Value server;
    // isObject has to come before isMember, which needs an object. Text that fails any of these
    // tests only leaves "server_ex" out; the other fields are still returned.
    if (ParseJsonString(property.get_string(kFriendServerExTag), server) && server.isObject() &&
        server.isMember("server_ex") && server["server_ex"].isConvertibleTo(Json::stringValue))
      out["server_ex"] = server["server_ex"].asString();
  }
  return out;
}

Json::Value AssembleUserInfoData(const base::core::Property& property) {
  return FieldsToJson(property, kUserInfoFields, false);
}

bool AssembleUserInfoData(const std::string& text, base::core::Property& property) {
  Json::Value root;
  if (!ParseJsonString(text, root) || !root.isObject())
    return false;
  // Worked on as a copy: when a later member has the wrong kind, those read before it must not
  // show in the caller's record. Tags whose keys are not in the text keep their values.
  base::core::Property read = property;
  for (const Field& field : kUserInfoFields) {
    if (root.isMember(field.key) && !JsonToTag(root[field.key], field, read))
      return false;
  }
  property = std::move(read);
  return true;
}

Json::Value AssembleSpecialRelationData(const base::core::Property& property) {
  return FieldsToJson(property, kSpecialRelationFields, false);
}

void AssembleOtherClientsPresData(Json::Value& out, const std::list<base::core::Property>& clients) {
  // append works only on an array or on null, which it turns into an array. So with no clients a
  // null `out` stays null.
  if (!out.isNull() && !out.isArray())
    return;
  for (const base::core::Property& client : clients)
    out.append(FieldsToJson(client, kOtherClientFields, true));
}

bool ParseValue(const Json::Value& value, std::vector<std::string>& out) {
  if (!value.isArray())
    return false;
  std::vector<std::string> texts;
  for (const Json::Value& element : value) {
    if (!element.isConvertibleTo(Json::stringValue))
      return false;
    std::string text = element.asString();
    // Takes off one slash at most: "a/" becomes "a", "a//" becomes "a/", and "/" becomes an empty
    // text that is still kept.
    if (!text.empty() && text.back() == '/')
      text.pop_back();
    texts.push_back(std::move(text));
  }
  // Reached only when all elements had a text form; the new texts go behind those already in
  // `out`.
  out.insert(out.end(), texts.begin(), texts.end());
  return true;
}

}  // namespace yub

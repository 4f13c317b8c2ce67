/*
 * Reads the host's JSON text into tagged properties for friend requests. Both entry points parse
 * the text to an object first and then copy what they find: an absent member leaves its tag unset
 * and is no error, while a present one that does not convert ends the reading with false. No state
 * is kept between calls; the core is asked only for the logged-in account.
 */
#include "yub_lib/friend/friend_json.h"

#include <json/value.h>

#include <cstdint>
#include <string>
#include <type_traits>

#include "yub_lib/helper/json_member.h"
#include "yub_service/service/friend/friend_db.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

namespace {

using service::FriendTag;

// Numbers are stored as decimal text: a "flag" of 1 is put as the string "1".
template <typename T, bool (*Read)(const Json::Value&, T&)>
bool ReadMember(const Json::Value& object, const char* key, FriendTag tag, base::core::Property& out) {
  if (!object.isMember(key))
    return true;
  T value{};
  if (!Read(object[key], value))
    return false;
  if constexpr (std::is_same_v<T, std::string>)
    out.put_string(tag, value);
  else
    out.put_string(tag, std::to_string(value));
  return true;
}

// Kept apart from ReadMember because the value is cut to one byte: 257 is stored as 1, -1 as 255.
bool ReadSource(const Json::Value& object, base::core::Property& out) {
  if (!object.isMember("source"))
    return true;
  int64_t source = 0;
  if (!JsonAsInt64(object["source"], source))
    return false;
  out.put_uint8(service::kFriendTagSource, static_cast<uint8_t>(source & 0xff));
  return true;
}

}  // namespace

bool FriendInfoJsonStrToProperty(const std::string& json, base::core::Property& out) {
  Json::Value object;
  if (!JsonParseObject(json, object))
    return false;
  auto core = service::IYubCore_Get();
  // Members collect in a local record, and the && chain stops at the first that fails, so a
  // half-read profile never reaches the caller.
  base::core::Property record;
  record.put_string(service::kFriendTagOwner, core ? core->GetUid() : std::string());
  const bool read = ReadMember<std::string, JsonAsString>(object, "accid", service::kFriendTagAccid, record) &&
                    ReadMember<int32_t, JsonAsInt>(object, "flag", service::kFriendTagFlag, record) &&
                    ReadMember<int32_t, JsonAsInt>(object, "beflag", service::kFriendTagBeFlag, record) &&
                    ReadSource(object, record) &&
                    ReadMember<std::string, JsonAsString>(object, "alias", service::kFriendTagAlias, record) &&
                    ReadMember<uint64_t, JsonAsUInt64>(object, "bits", service::kFriendTagBits, record) &&
                    ReadMember<std::string, JsonAsString>(object, "ex", service::kFriendTagEx, record);
  if (!read)
    return false;
  out = record;
  return true;
}

bool DeleteFriendJsonStrToProperty(const std::string& json, base::core::Property& out) {
  Json::Value object;
  if (!JsonParseObject(json, object))
    return false;
  // A missing option leaves tag 1 unset, which differs from an explicit false, stored as 0.
  if (!object.isMember("delete_alias"))
    return true;
  bool delete_alias = false;
  if (!JsonAsBool(object["delete_alias"], delete_alias))
    return false;
  out.put_int32(1, delete_alias ? 1 : 0);
  return true;
}

}  // namespace yub

#ifndef YUB_LIB_HELPER_JSON_HELPER_H_
#define YUB_LIB_HELPER_JSON_HELPER_H_

#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <vector>

#include <json/value.h>

#include "core/core/property.h"

// Moving between JSON texts, JSON values and property bags, and the JSON
// shapes of several notifications that reach the host. No state; any thread.
//
// Texts are written compact (base::extension::WriteCompactJson: no spaces,
// members in ascending key order). Texts are read with comments allowed. A
// value whose type cannot be converted to what a reader expects makes the
// whole conversion fail; it never throws out of these functions.
namespace yub {

// Parses `text`; false (value null) when it is not JSON.
[[nodiscard]] bool ParseJsonString(const std::string& text, Json::Value& value);

// Appends the text form of each element of a JSON array text; anything else,
// or an array holding an array or object, leaves the output untouched.
void StrArrayToList(const std::string& text, std::list<std::string>& out);
void StrArrayToSet(const std::string& text, std::set<std::string>& out);
Json::Value ListToStrArray(const std::list<std::string>& list);

// The member `key` of a JSON object text; null when missing or not an object.
Json::Value FetchValueFromJsonString(const std::string& text, const std::string& key);
// Sets `key` of a JSON object text (an empty text is an empty object),
// keeping an existing member unless `overwrite`. A text that is not an object
// comes back unchanged.
std::string ReplaceValueInJsonString(const std::string& text, const std::string& key, const std::string& value,
                                     bool overwrite);
std::string ReplaceValueInJsonString(const std::string& text, const std::string& key, uint64_t value,
                                     bool overwrite);
std::string GetNoStyledJsonString(const Json::Value& value);

// {"data": data, "id": id}
std::string AssembleNotificationData(int notification_id, const Json::Value& data);
Json::Value AssembleFriendData(const base::core::Property& property);
Json::Value AssembleUserInfoData(const base::core::Property& property);
// Reads the name-card members of a JSON object text into `property`; false,
// with `property` untouched, when the text is not an object or a member
// cannot be converted.
[[nodiscard]] bool AssembleUserInfoData(const std::string& text, base::core::Property& property);
Json::Value AssembleSpecialRelationData(const base::core::Property& property);
// Appends one object per client to `out` (null or an array; anything else
// is left alone).
void AssembleOtherClientsPresData(Json::Value& out, const std::list<base::core::Property>& clients);
// The text forms of an array's elements, one trailing "/" dropped from each;
// false when `value` is not such an array.
[[nodiscard]] bool ParseValue(const Json::Value& value, std::vector<std::string>& out);

}  // namespace yub

#endif  // YUB_LIB_HELPER_JSON_HELPER_H_

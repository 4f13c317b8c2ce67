// The host's friend JSON read into friend records. The other way (a record to
// the profile JSON) is AssembleFriendData of the JSON helper. Any thread.
#ifndef YUB_LIB_FRIEND_FRIEND_JSON_H_
#define YUB_LIB_FRIEND_FRIEND_JSON_H_

#include <string>

#include "core/core/property.h"

namespace yub {

// A profile object: tag 2 the logged-in account, then each of "accid",
// "flag", "beflag", "source" (low 8 bits), "alias", "bits", "ex" that is
// present. False, with `out` untouched, when the text is not an object or a
// present member cannot be read as its kind.
[[nodiscard]] bool FriendInfoJsonStrToProperty(const std::string& json, base::core::Property& out);

// Delete options: "delete_alias" (bool) as tag 1 = 1 or 0. False when the
// text is not an object or the member is not a boolean-like value.
[[nodiscard]] bool DeleteFriendJsonStrToProperty(const std::string& json, base::core::Property& out);

}  // namespace yub

#endif  // YUB_LIB_FRIEND_FRIEND_JSON_H_

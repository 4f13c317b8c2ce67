/*
 * Copies the last message's fields from a tagged property into a session record and parses session
 * type text into a number.
 */
#include "yub_service/service/session/session_def.h"

#include <cstdlib>

namespace yub {
namespace service {

void SessionFields::UpdateSessionData(const base::core::Property& msg) {
  msg_client_id = msg.get_string(11);
  msg_sender_id = msg.get_string(2);
  msg_attach = msg.get_string(10);
  msg_body = msg.get_string(9);
  msg_status = static_cast<int32_t>(msg.get_uint32(1000));
  msg_sub_status = static_cast<int32_t>(msg.get_uint32(1001));
  msg_type = static_cast<int32_t>(msg.get_uint32(8));
  msg_time = static_cast<int64_t>(msg.get_uint64(7));
}

// Parsing stops at the first character that cannot continue the number, so "12ab" gives 12.
int32_t SessionTypeValue(const std::string& type) {
  return static_cast<int32_t>(std::strtol(type.c_str(), nullptr, 10));
}

}  // namespace service
}  // namespace yub

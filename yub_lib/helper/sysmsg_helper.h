// Customized system messages: the host's JSON, the record to send, its
// Property and the setting text the system-message history keeps. Pure
// functions; any thread.
#ifndef YUB_LIB_HELPER_SYSMSG_HELPER_H_
#define YUB_LIB_HELPER_SYSMSG_HELPER_H_

#include <json/value.h>

#include <cstdint>
#include <string>

#include "core/core/property.h"
#include "yub_service/service/talk/talk_tags.h"

namespace yub {


// One customized system message to send. The five flags are -1 when not
// given, else 0 or 1.
struct SysMessage {
  uint64_t msg_time = 0;
  int32_t msg_type = 0;
  std::string to_account;
  std::string from_account;
  std::string attach;
  uint64_t msg_id = 0;
  int32_t custom_save_flag = -1;
  std::string custom_apns_text;
  std::string push_payload;
  int32_t push_enable = -1;
  int32_t push_need_badge = -1;
  int32_t push_prefix = -1;
  int32_t anti_spam_enable = -1;
  std::string anti_spam_content;
  std::string client_msg_id;
};

// False when the text is not a JSON object or a member cannot be read; the
// record is then unchanged.
[[nodiscard]] bool ParseAndFulfillSysMessage(const std::string& json, SysMessage& out);
// False (with an error line) for a type that is not customized (100, 101, 103).
[[nodiscard]] bool AssembleSysmsgProperty(const SysMessage& msg, base::core::Property& out);
[[nodiscard]] bool AssembleSysmsgProperty(const std::string& json, base::core::Property& out);
void AssembleSysmsgLogSetting(const base::core::Property& msg, std::string& out);
bool ParseSysmsgLogSetting(const std::string& setting, Json::Value& out);

}  // namespace yub

#endif  // YUB_LIB_HELPER_SYSMSG_HELPER_H_

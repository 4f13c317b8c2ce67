/*
 * Looks at the ids of a message in turn and rejects it at the first whose text JSON would not
 * carry unchanged.
 */
#include "yub_lib/talk/host_named_message.h"

#include <cstdint>

#include "extension/log/log.h"
#include "yub_lib/helper/json_member.h"
#include "yub_service/service/talk/talk_tags.h"

namespace yub {

namespace {

constexpr int32_t kMsgTypeNotification = 5;

}  // namespace

// The session type is compared as text, so only "1" and "5" can match.
bool IsTeamNotification(const base::core::Property& msg, const std::string& session_type) {
  return (session_type == "1" || session_type == "5") && msg.get_int32(kTalkTagMsgType) == kMsgTypeNotification;
}

bool HostCanNameMessage(const base::core::Property& msg, const std::string& session_type, const char* road) {
  static constexpr struct {
    uint32_t tag;
    const char* name;
  } kIds[] = {{kTalkTagClientMsgId, "client_msg_id"}, {kTalkTagFromId, "from_id"}, {kTalkTagToAccid, "to_accid"},
              {kTalkTagAttach, "attachment"}};
  for (const auto& id : kIds) {
    // The attachment of other messages is passed over: with session type "0" a bad attachment does
    // not matter if the three ids are good.
    if (id.tag == kTalkTagAttach && !IsTeamNotification(msg, session_type))
      continue;
    if (!JsonCarriesText(msg.get_string(id.tag))) {
      YLOG_WAR("Drop {0} (server id {1}): its {2} is not UTF-8 text")
          << std::string(road) << msg.get_uint64(kTalkTagServerMsgId) << std::string(id.name);
      return false;
    }
  }
  return true;
}

}  // namespace yub

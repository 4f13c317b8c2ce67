// The three forms of a message (message JSON, message Property, history row),
// the stored setting text, talk ids and item ids. Pure functions: they keep
// no state and may run on any thread; they read only the current account of
// core 0.
#ifndef YUB_LIB_HELPER_TALK_HELPER_H_
#define YUB_LIB_HELPER_TALK_HELPER_H_

#include <json/value.h>

#include <cstdint>
#include <string>

#include "core/core/property.h"
#include "yub_service/service/talk/talk_tags.h"
#include "yub_service/service/msglog/msglog_def.h"

namespace yub {


enum YUBSessionType : int32_t {
  kYUBSessionTypeP2P = 0,
  kYUBSessionTypeTeam = 1,
  kYUBSessionTypeSuperTeam = 5,
};

// Origin of a received message.
enum MsgFeature : int32_t {
  kMsgFeatureDefault = 0,
  kMsgFeatureLeaveMsg = 1,
  kMsgFeatureRoamMsg = 2,
  kMsgFeatureSyncMsg = 3,
  kMsgFeatureCustomizedMsg = 4,
};

// The logged-in account of core 0; empty without a core.
std::string CurrentAccount();

// Message JSON -> Property. `skip_local_members` leaves `local_ext` out (the
// sending road: local members never reach the wire). False when a member
// cannot be converted; `out` is then incomplete and must be dropped.
[[nodiscard]] bool TalkMsgJsonStrToProperty(const Json::Value& msg, base::core::Property& out,
                                            bool skip_local_members);
// JSON whose members are named by decimal tag numbers -> Property.
bool TalkMsgPropertyJsonToProperty(const Json::Value& tag_keyed, base::core::Property& out);
// Property -> message JSON members, with the sender rule.
void TalkMsgPropertyToJson(const base::core::Property& msg, Json::Value& out);
// The message JSON members a Property gives as they stand (settings
// included); the sender's, the receiver's and the local ones are left to
// the caller.
void AssembleTalkMsgMembers(const base::core::Property& msg, Json::Value& out);
// History row -> message JSON members, with the sender rule.
void TalkMsglogToJson(const service::MsgLog& log, Json::Value& out);
// History row -> Property; true when the row's setting text was an object.
bool MsgLogToProperty(const service::MsgLog& log, base::core::Property& out);

// The setting members of a Property, as message JSON members.
void AssembleTalkMsgSetting(const base::core::Property& msg, Json::Value& out);
// The setting text of a Property / of a message JSON ("null" and a line
// feed when the message carries no option).
void AssembleTalkMsgSetting(const base::core::Property& msg, std::string& out);
void AssembleTalkMsgSetting(const Json::Value& msg, std::string& out);
// Setting text -> message JSON members / Property tags; true for an object.
bool ParseTalkMsgSetting(const std::string& setting, Json::Value& out);
bool ParseTalkMsgSetting(const service::MsgLog& log, Json::Value& out);
bool ParseTalkMsgSetting(const service::MsgLog& log, base::core::Property& out);

// The session a message belongs to: the peer of a one-to-one message, the
// team of a team message. Empty without a core.
std::string GetTalkId(const base::core::Property& msg);
std::string GetTalkId(const Json::Value& msg);
std::string GetTalkId(const service::MsgLog& log);

// Log name of a message origin.
std::string GetMsgFeatureString(MsgFeature feature);
// Sent by this account from this device.
bool IsMsgSenderIsMe(const std::string& sender, const std::string& device_id);

// "first#second" and back; false unless exactly two non-empty pieces.
std::string AssembleTalkMsgId(const std::string& first, const std::string& second);
bool FetchTalkMsgIdFromItemId(const std::string& item_id, std::string& first, std::string& second);

}  // namespace yub

#endif  // YUB_LIB_HELPER_TALK_HELPER_H_

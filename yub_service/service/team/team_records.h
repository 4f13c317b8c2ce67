// The team information record and the team member record (Property bags
// with fixed tags), their host JSON, and the translation of the server's
// numeric-key JSON inside team notifications. The super-team service uses
// the same records. Plain functions without state; any thread.
#ifndef YUB_SERVICE_SERVICE_TEAM_TEAM_RECORDS_H_
#define YUB_SERVICE_SERVICE_TEAM_TEAM_RECORDS_H_

#include <json/value.h>

#include <cstdint>
#include <string>

#include "core/core/property.h"

namespace yub {
namespace service {

// Tags of a team information record.
enum TeamInfoTag : uint32_t {
  kTeamInfoTagId = 1,
  kTeamInfoTagName = 3,
  kTeamInfoTagType = 4,
  kTeamInfoTagCreator = 5,
  kTeamInfoTagLevel = 6,  // also the member capacity
  kTeamInfoTagProperty = 7,
  kTeamInfoTagValid = 8,
  kTeamInfoTagMemberCount = 9,
  kTeamInfoTagListTime = 10,  // member-list timetag the server announced
  kTeamInfoTagCreateTime = 11,
  kTeamInfoTagUpdateTime = 12,
  kTeamInfoTagMemberValid = 13,
  kTeamInfoTagIntro = 14,
  kTeamInfoTagAnnouncement = 15,
  kTeamInfoTagJoinMode = 16,
  kTeamInfoTagBits = 17,
  kTeamInfoTagCustom = 18,
  kTeamInfoTagServerCustom = 19,
  kTeamInfoTagIcon = 20,
  kTeamInfoTagBeInviteMode = 21,
  kTeamInfoTagInviteMode = 22,
  kTeamInfoTagUpdateInfoMode = 23,
  kTeamInfoTagUpdateCustomMode = 24,
  kTeamInfoTagMuteAll = 100,
  kTeamInfoTagMuteType = 101,
  // The member-list timetag of the list held locally; document mode only.
  kTeamInfoTagLocalListTime = 1000,
};

// Tags of a team member record.
enum TeamMemberTag : uint32_t {
  kTeamMemberTagTeamId = 1,
  kTeamMemberTagAccid = 3,
  kTeamMemberTagType = 4,
  kTeamMemberTagNick = 5,
  kTeamMemberTagInvitor = 6,
  kTeamMemberTagBits = 7,
  kTeamMemberTagState = 8,
  kTeamMemberTagValid = 9,
  kTeamMemberTagCreateTime = 10,
  kTeamMemberTagUpdateTime = 11,
  kTeamMemberTagCustom = 12,
  kTeamMemberTagMute = 13,
  kTeamMemberTagInvitorAccid = 14,
};

// Member types the team service writes.
enum TeamMemberType : int32_t {
  kTeamMemberTypeNormal = 0,
  kTeamMemberTypeOwner = 1,
  kTeamMemberTypeManager = 2,
  kTeamMemberTypeApplying = 3,
  kTeamMemberTypeInvitee = 100,
};

// What a team event or a team result is about; the super team has its own
// range of the same enumeration.
enum NotificationId : int32_t {
  kNotificationIdTeamInvite = 0,
  kNotificationIdTeamKick = 1,
  kNotificationIdTeamLeave = 2,
  kNotificationIdTeamUpdate = 3,
  kNotificationIdTeamDismiss = 4,
  kNotificationIdTeamApplyPass = 5,
  kNotificationIdTeamOwnerTransfer = 6,
  kNotificationIdTeamAddManager = 7,
  kNotificationIdTeamRemoveManager = 8,
  kNotificationIdTeamInviteAccept = 9,
  kNotificationIdTeamMuteMember = 10,
  kNotificationIdNetcallMiss = 101,
  kNotificationIdNetcallBill = 102,
  kNotificationIdTeamSyncCreate = 1000,
  kNotificationIdTeamMemberChanged = 1001,
  kNotificationIdTeamSyncUpdateTlist = 1002,
  kNotificationIdLocalCreateTeam = 2000,
  kNotificationIdLocalApplyTeam = 2001,
  kNotificationIdLocalRejectApply = 2002,
  kNotificationIdLocalRejectInvite = 2003,
  kNotificationIdLocalUpdateMemberProperty = 2004,
  kNotificationIdLocalUpdateOtherNick = 2005,
  kNotificationIdLocalGetTeamInfo = 2006,
  kNotificationIdLocalGetTeamList = 2007,
  kNotificationIdLocalMuteMember = 2008,
  kNotificationIdLocalMute = 2009,
  kNotificationIdTeamMsgAck = 2010,
  kNotificationIdTeamMsgAckInfo = 2011,
  kNotificationIdNetcallReject = 3101,
  kNotificationIdNetcallCancel = 3102,
  kNotificationIdSuperTeamInvite = 401,
  kNotificationIdSuperTeamKick = 402,
  kNotificationIdSuperTeamLeave = 403,
  kNotificationIdSuperTeamUpdate = 404,
  kNotificationIdSuperTeamDismiss = 405,
  kNotificationIdSuperTeamOwnerTransfer = 406,
  kNotificationIdSuperTeamAddManager = 407,
  kNotificationIdSuperTeamRemoveManager = 408,
  kNotificationIdSuperTeamMuteMember = 409,
  kNotificationIdSuperTeamApplyPass = 410,
  kNotificationIdSuperTeamInviteAccept = 411,
  kNotificationIdSuperTeamLocalApplyTeam = 4000,
  kNotificationIdSuperTeamLocalRejectApply = 4001,
  kNotificationIdSuperTeamLocalRejectInvite = 4002,
};

// The name of `id` for a log line; the empty text for ids without one.
const char* NotificationEnumText(int32_t id);

// Parses `text` into `out`; false (and `out` null) unless it is a JSON
// object.
bool ParseJsonObject(const std::string& text, Json::Value& out);
// The same for a JSON array.
bool ParseJsonArray(const std::string& text, Json::Value& out);

class TeamServiceHelper {
 public:
  TeamServiceHelper() = delete;

  static Json::Value TeamInfoPropertyToJsonValue(const base::core::Property& team);
  static Json::Value TeamListPropertyToJsonValue(const base::core::Property& member);

  // Keys that are absent, or whose value has the wrong type, write nothing:
  // the result may serve as a partial update. False when the value is no
  // object or a key has a value of the wrong type (a fraction, a flag or a
  // text where an integer is read, a number out of range).
  static bool TeamInfoJsonValueToProperty(const Json::Value& json, base::core::Property& team);
  static bool TeamListJsonValueToProperty(const Json::Value& json, base::core::Property& member);
  // False, with the record untouched, unless the text is a JSON object whose
  // keys all have values of their types.
  static bool TeamInfoJsonStrToProperty(const std::string& text, base::core::Property& team);
  static bool TeamListJsonStrToProperty(const std::string& text, base::core::Property& member);

  // The server's numeric keys turned into named ones; the input unchanged
  // when it is not an object (array) or no key translated.
  static Json::Value TranslateTeamInfoJsonValueWithNumberKeys(const Json::Value& json);
  static Json::Value TranslateTeamListJsonValueWithNumberKeys(const Json::Value& json);
  static Json::Value TranslateUinfosJson(const Json::Value& json);
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_TEAM_TEAM_RECORDS_H_

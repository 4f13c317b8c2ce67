#ifndef YUB_SERVICE_SERVICE_USER_USER_PROTOCOL_H_
#define YUB_SERVICE_SERVICE_USER_USER_PROTOCOL_H_

// Commands, wire bodies and result records of the user service (3). Requests
// are only written and responses only read; the host functions a request
// carries travel to the reply handler inside the request copy and are never
// sent.

#include <cstdint>
#include <functional>
#include <list>
#include <set>
#include <string>

#include "core/core/core_callback_param.h"
#include "core/core/property.h"
#include "extension/memory/packet.h"

namespace yub {
namespace service {

enum UserCommand : uint8_t {
  kUserCidUpdatePushToken = 1,
  kUserCidSetAppInBackground = 2,
  kUserCidSetBlack = 3,
  kUserCidSetMute = 5,
  kUserCidGetUInfo = 7,
  kUserCidSyncMuteBlackList = 8,
  kUserCidUpdateUInfo = 10,
  kUserCidSetStat = 14,
  kUserCidUpdateDonnop = 15,
  kUserCidSyncRobot = 16,
  kUserCidPushSetBlack = 103,
  kUserCidPushSetMute = 105,
  kUserCidPushMyUInfo = 109,
  kUserCidPushUpdateUInfo = 110,
  kUserCidPushDonnop = 115,
  kUserCidPushDonnopOtherClient = 150,
  kUserCidPushRobotList = 151,
};

// Kinds of the host's special-relationship notice.
enum UserSpecialRelationshipChangeType : int {
  kUserSpecialRelationshipChangeTypeMarkBlack = 1,
  kUserSpecialRelationshipChangeTypeMarkMute = 2,
  kUserSpecialRelationshipChangeTypeSyncMuteAndBlackList = 3,
};

// Tags of a special relation record.
enum UserRelationTag : uint32_t {
  kRelationTagAccid = 0,
  kRelationTagMute = 1,
  kRelationTagBlack = 2,
  kRelationTagCreateTime = 3,
  kRelationTagUpdateTime = 4,
};

// Tags of the multi-port push setting.
enum DonnopTag : uint32_t {
  kDonnopTagSwitch = 1,
  kDonnopTagFromHour = 3,
  kDonnopTagFromMinute = 4,
  kDonnopTagToHour = 5,
  kDonnopTagToMinute = 6,
};

// Tags of a robot record.
enum RobotTag : uint32_t {
  kRobotTagAccid = 4,
  kRobotTagName = 5,
  kRobotTagIcon = 6,
  kRobotTagIntro = 7,
  kRobotTagCreateTime = 10,
  kRobotTagUpdateTime = 11,
  kRobotTagRid = 13,
};

// Name cards of one online query frame at most.
constexpr size_t kUInfoBatchSize = 500;

using PropertyList = std::list<base::core::Property>;

// The host functions the managers hand down and get back unchanged.
using UserCallbackA = std::function<void(int, const std::string&, bool, const std::string&)>;
using UserCallbackB = std::function<void(int, const std::string&, const std::string&)>;
using UserCallbackC = std::function<void(int, const std::string&)>;

// Writes a Property list: a varint count, then each Property.
void PushPropertyList(nbase::Pack& pack, const PropertyList& list);
void PopPropertyList(const nbase::Unpack& unpack, PropertyList& out);

// ---- request bodies ----
struct UserRequest : public nbase::Marshallable {
  void unmarshal(const nbase::Unpack&) override {}
};

struct UpdatePushTokenRequest : public UserRequest {
  void marshal(nbase::Pack& pack) const override;
  std::string token_name;
  std::string push_token;
  int32_t token_type = 0;
};

struct SetAppInBackgroundRequest : public UserRequest {
  void marshal(nbase::Pack& pack) const override;
  bool in_background = false;
  int32_t badge = 0;
};

// Commands 3 and 5.
struct SetRelationFlagRequest : public UserRequest {
  void marshal(nbase::Pack& pack) const override;
  std::string accid;
  bool flag = false;
  UserCallbackA host_callback;
};
using SetBlackRequest = SetRelationFlagRequest;
using SetMuteRequest = SetRelationFlagRequest;

struct GetUInfoRequest : public UserRequest {
  void marshal(nbase::Pack& pack) const override;
  std::set<std::string> accids;
  UserCallbackB host_callback;
};

// Commands 8 and 16.
struct TimetagRequest : public UserRequest {
  void marshal(nbase::Pack& pack) const override;
  uint64_t timetag = 0;
  UserCallbackB host_callback;
};
using SyncMuteBlackListRequest = TimetagRequest;
using SyncRobotRequest = TimetagRequest;

struct UpdateUInfoRequest : public UserRequest {
  void marshal(nbase::Pack& pack) const override;
  base::core::Property card;
  UserCallbackC host_callback;
};

struct SetStatRequest : public UserRequest {
  void marshal(nbase::Pack& pack) const override;
  uint32_t stat = 0;
};

struct UpdateDonnopRequest : public UserRequest {
  void marshal(nbase::Pack& pack) const override;
  base::core::Property setting;
  UserCallbackB host_callback;
};

// ---- response bodies ----
struct UserResponse : public nbase::Marshallable {
  void marshal(nbase::Pack&) const override {}
};

// Push and reply 8.
struct SyncMuteBlackListResponse : public UserResponse {
  void unmarshal(const nbase::Unpack& unpack) override;
  PropertyList relations;
  uint64_t timetag = 0;
};

// Pushes 103 and 105.
struct SyncRelationFlagResponse : public UserResponse {
  void unmarshal(const nbase::Unpack& unpack) override;
  std::string accid;
  bool flag = false;
};

// Push 109 (own card and its time tag), pushes 115 and 150 (push setting and
// its time tag).
struct PropertyTimetagResponse : public UserResponse {
  void unmarshal(const nbase::Unpack& unpack) override;
  base::core::Property property;
  uint64_t timetag = 0;
};

// Replies 7 and 16, push 151.
struct PropertyListResponse : public UserResponse {
  void unmarshal(const nbase::Unpack& unpack) override;
  PropertyList list;
};

// Replies 10 and 15: the new time tag.
struct TimetagResponse : public UserResponse {
  void unmarshal(const nbase::Unpack& unpack) override { timetag = unpack.pop_uint64(); }
  uint64_t timetag = 0;
};

// ---- result records (built on the handler's stack; copy what you keep) ----
class CommonErrorCodeParam : public base::core::IAsynCallbackParam {
 public:
  int32_t res_code = 0;
};

class SetStatResultParam : public CommonErrorCodeParam {};

class UpdatePushTokenParam : public CommonErrorCodeParam {
 public:
  std::string token_name;
  std::string push_token;
  int32_t token_type = 0;
};

class SetAppInBackgroundParam : public CommonErrorCodeParam {
 public:
  bool in_background = false;
  int32_t badge = 0;
};

class SetBlackUserParam : public CommonErrorCodeParam {
 public:
  std::string accid;
  bool black = false;
  UserCallbackA host_callback;
};

class SetMuteUserParam : public CommonErrorCodeParam {
 public:
  std::string accid;
  bool mute = false;
  UserCallbackA host_callback;
};

class SyncMuteAndBlackListParam : public CommonErrorCodeParam {
 public:
  uint64_t timetag = 0;
  PropertyList relations;
  UserCallbackB host_callback;
};

class GetUInfoParam : public CommonErrorCodeParam {
 public:
  PropertyList cards;
  UserCallbackB host_callback;
};

class UpdateUInfoParam : public CommonErrorCodeParam {
 public:
  uint64_t timetag = 0;
  UserCallbackC host_callback;
};

class UpdateDonnopParam : public CommonErrorCodeParam {
 public:
  uint64_t timetag = 0;
  bool open = false;
  UserCallbackB host_callback;
};

class SyncRobotListParam : public CommonErrorCodeParam {
 public:
  PropertyList robots;
};

class SyncRobotParam : public CommonErrorCodeParam {
 public:
  PropertyList robots;
  UserCallbackB host_callback;
};

// True when the push setting's switch (tag 1) is 1.
bool IsDonnopOpen(const base::core::Property& setting);

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_USER_USER_PROTOCOL_H_

// Records of the signalling service (15): the requests the manager hands it,
// the channel, member and notification records it reads, the result records
// it answers with, and the wire bodies (a property bag each; a body of a list
// kind is a varint count and that many bags).
#ifndef YUB_SERVICE_SERVICE_AVSIGNAL_AVSIGNAL_PROTOCOL_H_
#define YUB_SERVICE_SERVICE_AVSIGNAL_AVSIGNAL_PROTOCOL_H_

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "core/core/core_callback_param.h"
#include "core/core/property.h"
#include "extension/memory/packet.h"

namespace yub {
namespace service {

// ---- requests (passed by value; written under the tags of avsignal_tags.h) ----

struct ASPushInfo {
  bool need_push = false;
  std::string push_title;
  std::string push_content;
  std::string push_payload;
  bool need_badge = false;
};

struct AVSignalCreateRoom : public base::core::IAsynCallbackParam {
  int32_t channel_type = 0;
  std::string channel_name;
  std::string channel_ext;
};

struct AVSignalDelayRoom : public base::core::IAsynCallbackParam {
  std::string channel_id;
};

struct AVSignalCloseRoom : public base::core::IAsynCallbackParam {
  std::string channel_id;
  bool offline_enabled = false;
  std::string custom_info;
};
using AVSignalLeaveRoom = AVSignalCloseRoom;

struct AVSignalJoinRoom : public base::core::IAsynCallbackParam {
  std::string channel_id;
  std::string custom_info;
  int64_t uid = 0;  // sent only when above 0
  bool offline_enabled = false;
};

struct AVSignalGetRoomInfo : public base::core::IAsynCallbackParam {
  std::string channel_name;
};

struct AVSignalCancelInvite : public base::core::IAsynCallbackParam {
  std::string channel_id;
  std::string to_account_id;
  std::string request_id;
  bool offline_enabled = false;
  std::string custom_info;
};
using AVSignalReject = AVSignalCancelInvite;
using AVSignalAccept = AVSignalCancelInvite;

struct AVSignalInvite : public AVSignalCancelInvite {
  ASPushInfo push_info;  // tags 14 to 17 only when need_push
};

struct AVSignalControl : public base::core::IAsynCallbackParam {
  std::string channel_id;
  std::string to_account_id;
  std::string custom_info;
};

// The property each request travels as.
base::core::Property ToProperty(const AVSignalCreateRoom& request);
base::core::Property ToProperty(const AVSignalDelayRoom& request);
base::core::Property ToProperty(const AVSignalCloseRoom& request);
base::core::Property ToProperty(const AVSignalJoinRoom& request);
base::core::Property ToProperty(const AVSignalGetRoomInfo& request);
base::core::Property ToProperty(const AVSignalCancelInvite& request);
base::core::Property ToProperty(const AVSignalInvite& request);
base::core::Property ToProperty(const AVSignalControl& request);

// ---- what the server says ----

struct ASRoomInfo {
  int32_t channel_type = 1;
  std::string channel_name;
  std::string channel_id;
  std::string channel_ext;
  uint64_t create_timestamp = 0;
  uint64_t expire_timestamp = 0;
  std::string creator_id;
  // Stays true where no channel was read (a failed reply).
  bool invalid = true;
};

struct ASMemberInfo {
  std::string account_id;
  int64_t uid = 0;
  int64_t join_timestamp = 0;
  int64_t expire_timestamp = 0;
};

struct ASRoomDetailedinfo {
  ASRoomInfo room_info;
  std::list<ASMemberInfo> members;
};

// One notification; the kinds that carry more derive from it. The kind is
// `event_type`.
struct ASNotifyInfo {
  virtual ~ASNotifyInfo() = default;
  int32_t event_type = 0;
  ASRoomInfo channel_info;
  std::string from_account_id;
  std::string custom_info;
  uint64_t msg_id = 0;
  uint64_t timestamp = 0;  // also the order of an offline batch
};

// Kind 2: a member joined.
struct ASNotifyInfoMember : public ASNotifyInfo {
  ASMemberInfo member;
};

// Kinds 4, 5, 6: an invitation cancelled, rejected, accepted.
struct ASNotifyInfoRequest : public ASNotifyInfo {
  std::string to_account_id;
  std::string request_id;
};

// Kind 3: an invitation.
struct ASNotifyInfoInvite : public ASNotifyInfoRequest {
  ASPushInfo push_info;
};

// ---- result records (valid during the callback's call only) ----

struct AVSignalCodeRes : public base::core::IAsynCallbackParam {
  int32_t res_code = 0;
};
using AVSignalCloseRoomRes = AVSignalCodeRes;
using AVSignalLeaveRoomRes = AVSignalCodeRes;
using AVSignalInviteRes = AVSignalCodeRes;
using AVSignalCancelInviteRes = AVSignalCodeRes;
using AVSignalRejectRes = AVSignalCodeRes;
using AVSignalAcceptRes = AVSignalCodeRes;
using AVSignalControlRes = AVSignalCodeRes;

struct AVSignalCreateRoomRes : public base::core::IAsynCallbackParam {
  int32_t res_code = 0;
  ASRoomInfo room_info;
};

// Also kept by value by the manager while a call goes on to its invitation.
struct AVSignalRoomMembersRes : public base::core::IAsynCallbackParam {
  int32_t res_code = 0;
  ASRoomInfo room_info;
  std::list<ASMemberInfo> members;
};
using AVSignalDelayRoomRes = AVSignalRoomMembersRes;
using AVSignalJoinRoomRes = AVSignalRoomMembersRes;
using AVSignalGetRoomInfoRes = AVSignalRoomMembersRes;

// Online and multi-client notifications; `info` is null when the push named
// no kind the library knows.
struct ASNotifyInfoRes : public base::core::IAsynCallbackParam {
  const ASNotifyInfo* info = nullptr;
};

struct ASNotifyInfoListRes : public base::core::IAsynCallbackParam {
  // Ordered by timestamp; equal timestamps keep their arrival order.
  std::multimap<uint64_t, std::unique_ptr<ASNotifyInfo>> infos;
};

struct ASNotifyRoomListRes : public base::core::IAsynCallbackParam {
  std::list<ASRoomDetailedinfo> rooms;
};

// ---- wire bodies ----

// Every request body: one property.
struct AVSignalRequest : public nbase::Marshallable {
  AVSignalRequest() = default;
  explicit AVSignalRequest(base::core::Property p) : property(std::move(p)) {}
  void marshal(nbase::Pack& pack) const override { property.marshal(pack); }
  void unmarshal(const nbase::Unpack&) override {}
  base::core::Property property;
};

// A reply or push of one property (a channel, or a notification).
struct AVSignalPropertyResponse : public nbase::Marshallable {
  void marshal(nbase::Pack&) const override {}
  void unmarshal(const nbase::Unpack& unpack) override { property.unmarshal(unpack); }
  base::core::Property property;
};
using AVSignalCreateRoomResponse = AVSignalPropertyResponse;
using AVSignalDelayRoomResponse = AVSignalPropertyResponse;
using AVSignalJoinRoomResponse = AVSignalPropertyResponse;
using AVSignalOnlineNotifyResponse = AVSignalPropertyResponse;
using AVSignalClientSyncNotifyResponse = AVSignalPropertyResponse;

// A push of many properties: offline notifications, channels sync.
struct AVSignalPropertyListResponse : public nbase::Marshallable {
  void marshal(nbase::Pack&) const override {}
  void unmarshal(const nbase::Unpack& unpack) override;
  std::list<base::core::Property> properties;
};
using AVSignalOfflineNotifyResponse = AVSignalPropertyListResponse;
using AVSignalChannelsSyncNotifyResponse = AVSignalPropertyListResponse;

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_AVSIGNAL_AVSIGNAL_PROTOCOL_H_

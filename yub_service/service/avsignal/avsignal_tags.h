// Command ids and property tags of the signalling service (15), shared by the
// service and the signalling manager.
#ifndef YUB_SERVICE_SERVICE_AVSIGNAL_AVSIGNAL_TAGS_H_
#define YUB_SERVICE_SERVICE_AVSIGNAL_AVSIGNAL_TAGS_H_

#include <cstdint>

namespace yub {
namespace service {

enum AVSignalCommand : uint8_t {
  kAVSignalCidCreateRoom = 1,
  kAVSignalCidDelayRoom = 2,
  kAVSignalCidCloseRoom = 3,
  kAVSignalCidJoinRoom = 4,
  kAVSignalCidLeaveRoom = 5,
  kAVSignalCidInvite = 6,
  kAVSignalCidCancelInvite = 7,
  kAVSignalCidReject = 8,
  kAVSignalCidAccept = 9,
  kAVSignalCidControl = 10,
  kAVSignalCidOnlineNotify = 11,      // push
  kAVSignalCidClientSyncNotify = 12,  // push
  kAVSignalCidOfflineNotify = 13,     // push
  kAVSignalCidChannelsSync = 14,      // push
  kAVSignalCidGetRoomInfo = 15,
};

// One tag means the same in requests, replies and pushes, except 12: the
// request id of an invitation and of its answers, but the invalid flag of a
// channel.
enum AVSignalTag : uint32_t {
  kAVSignalTagChannelType = 1,
  kAVSignalTagChannelName = 2,
  kAVSignalTagChannelId = 3,
  kAVSignalTagCreateTime = 4,
  kAVSignalTagExpireTime = 5,
  kAVSignalTagCreator = 6,
  kAVSignalTagChannelExt = 7,
  kAVSignalTagFromAccount = 10,
  kAVSignalTagToAccount = 11,
  kAVSignalTagRequestId = 12,
  kAVSignalTagInvalid = 12,
  kAVSignalTagNeedPush = 13,
  kAVSignalTagPushTitle = 14,
  kAVSignalTagPushContent = 15,
  kAVSignalTagPushPayload = 16,
  kAVSignalTagNeedBadge = 17,
  kAVSignalTagMembers = 18,     // JSON array of members
  kAVSignalTagNotifyKind = 19,  // JSON object: "type", "member"
  kAVSignalTagCustomInfo = 20,
  kAVSignalTagOffline = 21,
  kAVSignalTagMsgId = 22,
  kAVSignalTagUid = 23,
  kAVSignalTagNotifyTime = 24,
};

// Keys of a member object in tag 18 and in a notification's "member".
constexpr char kAVSignalMemberAccount[] = "1";
constexpr char kAVSignalMemberUid[] = "2";
constexpr char kAVSignalMemberJoinTime[] = "3";
constexpr char kAVSignalMemberExpireTime[] = "4";

// Event types of a notification.
enum AVSignalEvent : int32_t {
  kAVSignalEventClose = 1,
  kAVSignalEventJoin = 2,
  kAVSignalEventInvite = 3,
  kAVSignalEventCancelInvite = 4,
  kAVSignalEventReject = 5,
  kAVSignalEventAccept = 6,
  kAVSignalEventLeave = 7,
  kAVSignalEventControl = 8,
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_AVSIGNAL_AVSIGNAL_TAGS_H_

// The C structures of the signalling family as the library builds them. The
// public header yub_sdk/yub_signaling.h declares the same structures for
// hosts; a test compares every size and offset, so the two stay one layout.
// Every string points into a record of the library and lives for one
// callback's call.
#ifndef YUB_LIB_SIGNALING_SIGNALING_C_TYPES_H_
#define YUB_LIB_SIGNALING_SIGNALING_C_TYPES_H_

#include <cstdint>

namespace yub {

struct YUBSignalingChannelInfo {
  int channel_type;
  const char* channel_name;
  const char* channel_id;
  const char* channel_ext;
  uint64_t create_timestamp;
  uint64_t expire_timestamp;
  const char* creator_id;
  bool invalid;
};

struct YUBSignalingMemberInfo {
  const char* account_id;
  uint64_t uid;
  uint64_t create_timestamp;  // when the member joined
  uint64_t expire_timestamp;
};

struct YUBSignalingChannelDetailedinfo {
  YUBSignalingChannelInfo channel_info;
  YUBSignalingMemberInfo* members;  // null when there are none
  int member_count;
};

struct YUBSignalingPushInfo {
  bool need_push;
  const char* push_title;
  const char* push_content;
  const char* push_payload;
  bool need_badge;
};

// The part every notification starts with; the kinds that carry more embed
// it as their first member, so a pointer to it is a pointer to them.
struct YUBSignalingNotifyInfo {
  int event_type;
  YUBSignalingChannelInfo channel_info;
  const char* from_account_id;
  const char* custom_info;
  uint64_t timestamp;
};

// Event 2.
struct YUBSignalingNotifyInfoJoin {
  YUBSignalingNotifyInfo info;
  YUBSignalingMemberInfo member;
};

// Event 3.
struct YUBSignalingNotifyInfoInvite {
  YUBSignalingNotifyInfo info;
  const char* to_account_id;
  const char* request_id;
  YUBSignalingPushInfo push_info;
};

// Events 4, 5, 6.
struct YUBSignalingNotifyInfoCancelInvite {
  YUBSignalingNotifyInfo info;
  const char* to_account_id;
  const char* request_id;
};
using YUBSignalingNotifyInfoReject = YUBSignalingNotifyInfoCancelInvite;
using YUBSignalingNotifyInfoAccept = YUBSignalingNotifyInfoCancelInvite;

}  // namespace yub

#endif  // YUB_LIB_SIGNALING_SIGNALING_C_TYPES_H_

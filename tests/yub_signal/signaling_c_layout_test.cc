// The library builds the signalling structures from its own twin of the
// public header; a host reads them through the public one. Both must be one
// layout: every size and every field's offset is compared by the compiler.
#include <gtest/gtest.h>

#include <cstddef>

#include "yub_lib/signaling/signaling_c_types.h"
#include "yub_sdk/yub_signaling.h"

namespace {

#define SAME_SIZE(Type) static_assert(sizeof(::Type) == sizeof(yub::Type), #Type " differs in size")
#define SAME_FIELD(Type, field)                                                 \
  static_assert(offsetof(::Type, field) == offsetof(yub::Type, field) &&        \
                    sizeof(::Type::field) == sizeof(yub::Type::field),          \
                #Type "." #field " differs")

SAME_SIZE(YUBSignalingChannelInfo);
SAME_FIELD(YUBSignalingChannelInfo, channel_type);
SAME_FIELD(YUBSignalingChannelInfo, channel_name);
SAME_FIELD(YUBSignalingChannelInfo, channel_id);
SAME_FIELD(YUBSignalingChannelInfo, channel_ext);
SAME_FIELD(YUBSignalingChannelInfo, create_timestamp);
SAME_FIELD(YUBSignalingChannelInfo, expire_timestamp);
SAME_FIELD(YUBSignalingChannelInfo, creator_id);
SAME_FIELD(YUBSignalingChannelInfo, invalid);

SAME_SIZE(YUBSignalingMemberInfo);
SAME_FIELD(YUBSignalingMemberInfo, account_id);
SAME_FIELD(YUBSignalingMemberInfo, uid);
SAME_FIELD(YUBSignalingMemberInfo, create_timestamp);
SAME_FIELD(YUBSignalingMemberInfo, expire_timestamp);

SAME_SIZE(YUBSignalingChannelDetailedinfo);
SAME_FIELD(YUBSignalingChannelDetailedinfo, channel_info);
SAME_FIELD(YUBSignalingChannelDetailedinfo, members);
SAME_FIELD(YUBSignalingChannelDetailedinfo, member_count);

SAME_SIZE(YUBSignalingPushInfo);
SAME_FIELD(YUBSignalingPushInfo, need_push);
SAME_FIELD(YUBSignalingPushInfo, push_title);
SAME_FIELD(YUBSignalingPushInfo, push_content);
SAME_FIELD(YUBSignalingPushInfo, push_payload);
SAME_FIELD(YUBSignalingPushInfo, need_badge);

SAME_SIZE(YUBSignalingNotifyInfo);
SAME_FIELD(YUBSignalingNotifyInfo, event_type);
SAME_FIELD(YUBSignalingNotifyInfo, channel_info);
SAME_FIELD(YUBSignalingNotifyInfo, from_account_id);
SAME_FIELD(YUBSignalingNotifyInfo, custom_info);
SAME_FIELD(YUBSignalingNotifyInfo, timestamp);

SAME_SIZE(YUBSignalingNotifyInfoJoin);
SAME_FIELD(YUBSignalingNotifyInfoJoin, info);
SAME_FIELD(YUBSignalingNotifyInfoJoin, member);

SAME_SIZE(YUBSignalingNotifyInfoInvite);
SAME_FIELD(YUBSignalingNotifyInfoInvite, info);
SAME_FIELD(YUBSignalingNotifyInfoInvite, to_account_id);
SAME_FIELD(YUBSignalingNotifyInfoInvite, request_id);
SAME_FIELD(YUBSignalingNotifyInfoInvite, push_info);

SAME_SIZE(YUBSignalingNotifyInfoCancelInvite);
SAME_FIELD(YUBSignalingNotifyInfoCancelInvite, info);
SAME_FIELD(YUBSignalingNotifyInfoCancelInvite, to_account_id);
SAME_FIELD(YUBSignalingNotifyInfoCancelInvite, request_id);

#undef SAME_FIELD
#undef SAME_SIZE

// The notice structures embed the common part first, so the pointer a
// callback receives is the structure's own address.
TEST(SignalingCLayout, NoticesBeginWithTheCommonPart) {
  EXPECT_EQ(offsetof(YUBSignalingNotifyInfoJoin, info), 0u);
  EXPECT_EQ(offsetof(YUBSignalingNotifyInfoInvite, info), 0u);
  EXPECT_EQ(offsetof(YUBSignalingNotifyInfoCancelInvite, info), 0u);
}

}  // namespace

/* Everything a host of yub_chatroom_sdk includes. */
#ifndef YUB_CHATROOM_SDK_YUB_CHATROOM_SDK_H_
#define YUB_CHATROOM_SDK_YUB_CHATROOM_SDK_H_

#include "yub_chatroom_sdk/yub_chatroom.h"
#include "yub_chatroom_sdk/yub_chatroom_msg.h"
#include "yub_chatroom_sdk/yub_chatroom_operations.h"
#include "yub_chatroom_sdk/yub_chatroom_robot.h"
#include "yub_chatroom_sdk/yub_chatroom_sdk_defs.h"

#endif /* YUB_CHATROOM_SDK_YUB_CHATROOM_SDK_H_ */

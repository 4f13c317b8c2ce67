/* Types shared by the functions of the yub_chatroom_sdk C interface: callback
   shapes, login states, proxy types and the library's data symbols. Every
   user_data is the host's pointer given with the call or the registration,
   handed back unchanged as the last argument. A const char* given to a
   callback is valid only during that call. */
#ifndef YUB_CHATROOM_SDK_YUB_CHATROOM_SDK_DEFS_H_
#define YUB_CHATROOM_SDK_YUB_CHATROOM_SDK_DEFS_H_

#include <stdbool.h>
#include <stdint.h>

#include "yub_chatroom_sdk/yub_chatroom_sdk_export.h"

YUB_CHATROOM_SDK_EXTERN_C_BEGIN

/* What yub_chatroom_get_login_state answers. */
typedef enum YUBChatRoomLoginState {
  kYUBChatRoomLoginStateLogined = 1, /* the room is entered and logged in */
  kYUBChatRoomLoginStateUnLogined = 2 /* anything else, an unknown room included */
} YUBChatRoomLoginState;

/* The proxy types yub_chatroom_set_proxy takes. */
typedef enum YUBChatRoomProxyType {
  kYUBChatRoomProxyNone = 0, /* no proxy: clears the setting */
  kYUBChatRoomProxyHttp11 = 1,
  kYUBChatRoomProxySocks4 = 4,
  kYUBChatRoomProxySocks4a = 5,
  kYUBChatRoomProxySocks5 = 6
} YUBChatRoomProxyType;

/* The steps of an entry the enter callback reports. */
typedef enum YUBChatRoomEnterStep {
  kYUBChatRoomEnterStepInit = 1,        /* local set-up */
  kYUBChatRoomEnterStepServerConnecting = 2,
  kYUBChatRoomEnterStepServerConnectOver = 3, /* the link is up (200) or failed */
  /* login result; 200 with {"room_info", "my_info"}, "my_info" without
     "account_id" when the server's is not UTF-8 text */
  kYUBChatRoomEnterStepRoomAuthOver = 5
} YUBChatRoomEnterStep;

/* The link of a room, as the link-condition callback reports it. */
typedef enum YUBChatRoomLinkCondition {
  kYUBChatRoomLinkConditionAlive = 0,
  kYUBChatRoomLinkConditionDeadAndRetry = 1,
  kYUBChatRoomLinkConditionDeadAndNoRetry = 2
} YUBChatRoomLinkCondition;

/* Why a room was left, as the exit callback reports it. */
typedef enum YUBChatRoomExitReason {
  kYUBChatRoomExitReasonExit = 0,
  kYUBChatRoomExitReasonRoomInvalid = 1,
  kYUBChatRoomExitReasonKickByManager = 2,
  kYUBChatRoomExitReasonKickByMultiSpot = 3,
  kYUBChatRoomExitReasonIllegalState = 4,
  kYUBChatRoomExitReasonBeBlacklisted = 5
} YUBChatRoomExitReason;

/* Enter progress and result: room id, step, result code, result JSON,
   extension text. */
typedef void (*yub_chatroom_enter_cb_func)(int64_t room_id, int step, int error_code, const char *result,
                                            const char *json_ext, const void *user_data);
/* Exit of a room: room id, result code, exit reason, extension text. */
typedef void (*yub_chatroom_exit_cb_func)(int64_t room_id, int error_code, int exit_reason,
                                           const char *json_ext, const void *user_data);
/* Link state of a room: room id, condition, extension text. */
typedef void (*yub_chatroom_link_condition_cb_func)(int64_t room_id, int condition, const char *json_ext,
                                                     const void *user_data);
/* Result of a sent message: room id, result code, message JSON, extension text. */
typedef void (*yub_chatroom_send_msg_ack_cb_func)(int64_t room_id, int error_code, const char *msg_json,
                                                   const char *json_ext, const void *user_data);
/* A room text (one message, a JSON array of messages, a notification): room
   id, JSON, extension text. */
typedef void (*yub_chatroom_receive_msg_cb_func)(int64_t room_id, const char *json, const char *json_ext,
                                                  const void *user_data);
typedef yub_chatroom_receive_msg_cb_func yub_chatroom_receive_msgs_cb_func;
typedef yub_chatroom_receive_msg_cb_func yub_chatroom_receive_notification_cb_func;
/* Result of a room operation: room id, result code, result JSON, extension text. */
typedef void (*yub_chatroom_result_cb_func)(int64_t room_id, int error_code, const char *result,
                                             const char *json_ext, const void *user_data);
/* Result of a room operation without a result text. */
typedef void (*yub_chatroom_plain_result_cb_func)(int64_t room_id, int error_code, const char *json_ext,
                                                   const void *user_data);

/* A host's own task, run on the library's callback thread with the
   user_data it was posted with. */
typedef void (*yub_chatroom_task_func)(const void *user_data);

/* The library's version, as a number and as a what-string. */
YUB_CHATROOM_SDK_EXPORT extern const double yub_chatroom_sdkVersionNumber;
YUB_CHATROOM_SDK_EXPORT extern const unsigned char yub_chatroom_sdkVersionString[];

YUB_CHATROOM_SDK_EXTERN_C_END

#endif /* YUB_CHATROOM_SDK_YUB_CHATROOM_SDK_DEFS_H_ */

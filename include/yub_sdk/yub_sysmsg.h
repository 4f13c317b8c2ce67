/* System-message functions: custom notifications sent by the host and the
   system messages and notifications that arrive (on the library's core
   thread). */
#ifndef YUB_SDK_YUB_SYSMSG_H_
#define YUB_SDK_YUB_SYSMSG_H_

#include "yub_sdk/yub_sdk_defs.h"

YUB_SDK_EXTERN_C_BEGIN

/* Sends a custom notification (types 100, 101, 103); the result reaches the
   acknowledgement callback {"talk_id", "msg_id", "rescode"}. */
YUB_SDK_EXPORT void yub_sysmsg_send_custom_notification(const char *json_msg, const char *json_extension);
YUB_SDK_EXPORT void yub_sysmsg_reg_custom_notification_ack_cb(const char *json_extension, yub_text_cb_func cb,
                                                              const void *user_data);
YUB_SDK_EXPORT void yub_sysmsg_reg_sysmsg_cb(const char *json_extension, yub_json_ext_cb_func cb,
                                             const void *user_data);

YUB_SDK_EXTERN_C_END

#endif /* YUB_SDK_YUB_SYSMSG_H_ */

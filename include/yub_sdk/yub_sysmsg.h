/* System-message functions: custom notifications sent by the host and the
   system messages and notifications that arrive (on the library's core
   thread); the system messages stored for the logged-in account (friend and
   team requests and the like): page queries, the unread count, status
   changes and deletion, answered on the library's message-history thread.
   Statuses are YUBSysMsgStatus values (0 unread, 3 read, 4 deleted); types
   are YUBSysMsgType values. */
#ifndef YUB_SDK_YUB_SYSMSG_H_
#define YUB_SDK_YUB_SYSMSG_H_

#include "yub_sdk/yub_sdk_defs.h"

YUB_SDK_EXTERN_C_BEGIN

/* Sends a custom notification (types 100, 101, 103); the result reaches the
   acknowledgement callback {"talk_id", "msg_id", "rescode"} once: 200 when the
   server took it, 404 when a notification to an account (type 100) names one
   the server does not know; one still without its answer when a logout or the
   clean-up ends it hears 20001 or 20000, which mean that the library stopped
   waiting, not that the server never got it (one already written to the link
   may still be delivered, so send it again only knowing it may arrive twice;
   one sent while a logout is under way, which never went out,
   hears 20001). Like a text's, the call may wait while many sends are under
   way, for the library's core thread or the server's answers. */
YUB_SDK_EXPORT void yub_sysmsg_send_custom_notification(const char *json_msg, const char *json_extension);
YUB_SDK_EXPORT void yub_sysmsg_reg_custom_notification_ack_cb(const char *json_extension, yub_text_cb_func cb,
                                                              const void *user_data);
YUB_SDK_EXPORT void yub_sysmsg_reg_sysmsg_cb(const char *json_extension, yub_json_ext_cb_func cb,
                                             const void *user_data);

/* A page {"count", "unread_count", "content"}: the number of messages
   returned (not a result code), the page JSON, extension text. */
typedef void (*yub_sysmsg_query_cb_func)(int count, const char *result, const char *json_ext,
                                         const void *user_data);
/* Result code, unread count after the operation, extension text. */
typedef void (*yub_sysmsg_res_cb_func)(int res_code, int unread_count, const char *json_ext,
                                       const void *user_data);
/* Result code, message id, unread count after the operation, extension text. */
typedef void (*yub_sysmsg_res_ex_cb_func)(int res_code, int64_t msg_id, int unread_count, const char *json_ext,
                                          const void *user_data);

/* The newest `limit_count` messages older than `last_time` (0: the newest). */
YUB_SDK_EXPORT void yub_sysmsg_query_msg_async(int limit_count, int64_t last_time, const char *json_extension,
                                               yub_sysmsg_query_cb_func cb, const void *user_data);
YUB_SDK_EXPORT void yub_sysmsg_query_unread_count(const char *json_extension, yub_sysmsg_res_cb_func cb,
                                                  const void *user_data);
YUB_SDK_EXPORT void yub_sysmsg_set_status_async(int64_t msg_id, int status, const char *json_extension,
                                                yub_sysmsg_res_ex_cb_func cb, const void *user_data);
YUB_SDK_EXPORT void yub_sysmsg_read_all_async(const char *json_extension, yub_sysmsg_res_cb_func cb,
                                              const void *user_data);
/* Status 4; the row stays. */
YUB_SDK_EXPORT void yub_sysmsg_delete_async(int64_t msg_id, const char *json_extension, yub_sysmsg_res_ex_cb_func cb,
                                            const void *user_data);
YUB_SDK_EXPORT void yub_sysmsg_delete_all_async(const char *json_extension, yub_sysmsg_res_cb_func cb,
                                                const void *user_data);
YUB_SDK_EXPORT void yub_sysmsg_set_logs_status_by_type_async(int type, int status, const char *json_extension,
                                                             yub_sysmsg_res_cb_func cb, const void *user_data);
YUB_SDK_EXPORT void yub_sysmsg_delete_logs_by_type_async(int type, const char *json_extension,
                                                         yub_sysmsg_res_cb_func cb, const void *user_data);

YUB_SDK_EXTERN_C_END

#endif /* YUB_SDK_YUB_SYSMSG_H_ */

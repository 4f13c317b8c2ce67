/* Recent-session functions: the logged-in account's list of recent sessions
   with their last messages and unread counts, kept on this machine. Results
   and change notices come on the library's session thread (list queries on
   its message-history thread). Session types: 0 one-to-one, 1 team, 5 super
   team. */
#ifndef YUB_SDK_YUB_SESSION_H_
#define YUB_SDK_YUB_SESSION_H_

#include "yub_sdk/yub_sdk_defs.h"

YUB_SDK_EXTERN_C_BEGIN

/* A session change: result code, session JSON, total unread count of all
   sessions, extension text (for the registered callback: the very json_ext
   pointer given at registration). */
typedef void (*yub_session_change_cb_func)(int res_code, const char *result, int total_unread_counts,
                                           const char *json_ext, const void *user_data);
/* Asked for the application's badge number; the registered json_ext pointer. */
typedef int (*yub_session_badge_count_cb_func)(const char *json_ext, const void *user_data);
/* A session list {"count", "unread_counts", "content"}: the total unread
   count, the list JSON, extension text. */
typedef void (*yub_session_query_recent_session_cb_func)(int unread_count, const char *result,
                                                         const char *json_ext, const void *user_data);

/* The json_ext pointer is kept, not copied: keep it alive while registered. */
YUB_SDK_EXPORT void yub_session_reg_change_cb(const char *json_ext, yub_session_change_cb_func cb,
                                              const void *user_data);
YUB_SDK_EXPORT void yub_session_reg_badge_count_cb(const char *json_ext, yub_session_badge_count_cb_func cb,
                                                   const void *user_data);
YUB_SDK_EXPORT void yub_session_query_last_few_session_async(int limit, const char *json_ext,
                                                             yub_session_query_recent_session_cb_func cb,
                                                             const void *user_data);
YUB_SDK_EXPORT void yub_session_query_all_recent_session_async(const char *json_ext,
                                                               yub_session_query_recent_session_cb_func cb,
                                                               const void *user_data);
/* The same, leaving out last messages of one message type. */
YUB_SDK_EXPORT void yub_session_query_all_recent_session_with_last_msg_excluded_type_async(
    const char *json_ext, yub_session_query_recent_session_cb_func cb, int msg_type, const void *user_data);
YUB_SDK_EXPORT void yub_session_delete_recent_session_async(int to_type, const char *id, const char *json_ext,
                                                            yub_session_change_cb_func cb, const void *user_data);
YUB_SDK_EXPORT void yub_session_delete_all_recent_session_async(const char *json_ext, yub_session_change_cb_func cb,
                                                                const void *user_data);
/* Marks the session read here and tells the server. */
YUB_SDK_EXPORT void yub_session_set_unread_count_zero_async(int to_type, const char *id, const char *json_ext,
                                                            yub_session_change_cb_func cb, const void *user_data);
YUB_SDK_EXPORT void yub_session_set_top(int to_type, const char *id, bool top, const char *json_ext,
                                        yub_session_change_cb_func cb, const void *user_data);
/* Data of more than 4096 bytes is refused (logged, no callback). */
YUB_SDK_EXPORT void yub_session_set_extend_data(int to_type, const char *id, const char *data, const char *json_ext,
                                                yub_session_change_cb_func cb, const void *user_data);
YUB_SDK_EXPORT void yub_session_reset_all_unread_count_async(const char *json_ext, yub_session_change_cb_func cb,
                                                             const void *user_data);
/* One stored session: result code (200, or 0 with the text null), session JSON. */
YUB_SDK_EXPORT void yub_session_query_sessiondata_by_id_async(int to_type, const char *id, const char *json_ext,
                                                              yub_result_text_cb_func cb, const void *user_data);

YUB_SDK_EXTERN_C_END

#endif /* YUB_SDK_YUB_SESSION_H_ */

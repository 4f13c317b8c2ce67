/* Online-session functions: the list of recent sessions the server keeps for
   the logged-in account. Results and change notices come on the library's
   core thread. Session types: 0 one-to-one, 1 team, 5 super team. Before
   login every call answers 20001. */
#ifndef YUB_SDK_YUB_SESSION_ONLINE_SERVICE_H_
#define YUB_SDK_YUB_SESSION_ONLINE_SERVICE_H_

#include "yub_sdk/yub_sdk_defs.h"

YUB_SDK_EXTERN_C_BEGIN

/* One page {"query_list_res_code", "query_list_has_more", "query_list_sessions"}
   (yub_result_text_cb_func: result code, page JSON). */
YUB_SDK_EXPORT void yub_session_online_service_query_session_list(uint64_t min_time, uint64_t max_time,
                                                                  bool need_last_msg, int limit,
                                                                  yub_result_text_cb_func cb,
                                                                  const void *user_data);
/* One session {"info_session_type", "info_session_id", "info_update_time",
   "info_ext", "info_last_msg"}. */
YUB_SDK_EXPORT void yub_session_online_service_query_session(int session_type, const char *session_id,
                                                             yub_result_text_cb_func cb, const void *user_data);
YUB_SDK_EXPORT void yub_session_online_service_update_session(int session_type, const char *session_id,
                                                              const char *ext, yub_code_cb_func cb,
                                                              const void *user_data);
/* A JSON array of {"delete_session_type", "delete_session_id"}; any other
   text answers 414. */
YUB_SDK_EXPORT void yub_session_online_service_delete_session(const char *delete_list_json, yub_code_cb_func cb,
                                                              const void *user_data);
/* One session JSON a changed session (its "info_last_msg" as the server sent it). */
YUB_SDK_EXPORT void yub_session_online_service_reg_session_changed(yub_text_cb_func cb, const void *user_data);

YUB_SDK_EXTERN_C_END

#endif /* YUB_SDK_YUB_SESSION_ONLINE_SERVICE_H_ */

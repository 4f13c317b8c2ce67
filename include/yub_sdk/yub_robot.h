/* Robot functions: the application's robot accounts. */
#ifndef YUB_SDK_YUB_ROBOT_H_
#define YUB_SDK_YUB_ROBOT_H_

#include <stdint.h>

#include "yub_sdk/yub_sdk_defs.h"

YUB_SDK_EXTERN_C_BEGIN

/* The robot list changed: a styled JSON array whose elements are strings, each
   the compact JSON of one robot ({"accid","name","icon","intro",
   "create_timetag","update_timetag","rid"}); the empty text when there are
   none. A robot whose account is not UTF-8 text is left out of every list.
   change_type is always 0 and json_ext always NULL. */
typedef void (*yub_robot_change_cb_func)(int res_code, int change_type, const char *result_json,
                                         const char *json_ext, const void *user_data);
/* Robots the server returned, as above ("null" when none). */
typedef void (*yub_robot_query_cb_func)(int res_code, const char *result_json, const char *json_ext,
                                        const void *user_data);

YUB_SDK_EXPORT void yub_robot_reg_changed_callback(const char *json_extension, yub_robot_change_cb_func cb,
                                                   const void *user_data);
/* All stored robots as above, or the empty text; freed with yub_global_free_str_buf. */
YUB_SDK_EXPORT char *yub_robot_query_all_robots_block(const char *json_extension);
/* One robot's styled JSON (every key; empty texts and 0 for an unknown
   account), or the empty text before login; freed with yub_global_free_str_buf. */
YUB_SDK_EXPORT char *yub_robot_query_robot_by_accid_block(const char *accid, const char *json_extension);
/* Answers once: the server's code and the robots it returned, or 20001 (not
   logged in) and "null" before a login. */
YUB_SDK_EXPORT void yub_robot_get_robots_async(int64_t timetag, const char *json_extension,
                                               yub_robot_query_cb_func cb, const void *user_data);

YUB_SDK_EXTERN_C_END

#endif /* YUB_SDK_YUB_ROBOT_H_ */

/* Types shared by the families of the yub_sdk C interface: callback shapes and
   the library's data symbols. Every user_data is the host's pointer given with
   the call or the registration, handed back unchanged as the last argument. A
   const char* given to a callback is valid only during that call. */
#ifndef YUB_SDK_YUB_SDK_DEFS_H_
#define YUB_SDK_YUB_SDK_DEFS_H_

#include <stdbool.h>
#include <stdint.h>

#include "yub_sdk/yub_res_code.h"
#include "yub_sdk/yub_sdk_export.h"

YUB_SDK_EXTERN_C_BEGIN

/* Result code, result JSON, extension text. */
typedef void (*yub_result_cb_func)(int res_code, const char *result, const char *json_ext,
                                   const void *user_data);
/* Result code and result JSON only. */
typedef void (*yub_result_text_cb_func)(int res_code, const char *result, const void *user_data);
/* Bytes done, bytes in all; the extension text is always NULL. */
typedef void (*yub_progress_cb_func)(int64_t completed, int64_t total, const char *json_ext,
                                     const void *user_data);
/* A YUBResCode only. */
typedef void (*yub_code_cb_func)(int res_code, const void *user_data);
/* One text: login steps, notices, information JSON. */
typedef void (*yub_text_cb_func)(const char *text, const void *user_data);

/* One JSON text and an extension text (NULL unless the function says otherwise). */
typedef void (*yub_json_ext_cb_func)(const char *json, const char *json_ext, const void *user_data);

/* A team event: result code, notification id, team id, result JSON
   {"data": ..., "id": notification id}, extension text. Shared by the team and
   super-team families. A notification naming a team, a sender or a member
   that is not UTF-8 text raises no event (its message is dropped too). */
typedef void (*yub_team_event_cb_func)(int res_code, int notification_id, const char *tid, const char *result,
                                       const char *json_ext, const void *user_data);

/* The library's version, as a number and as a what-string. */
YUB_SDK_EXPORT extern const double yub_sdkVersionNumber;
YUB_SDK_EXPORT extern const unsigned char yub_sdkVersionString[];

YUB_SDK_EXTERN_C_END

#endif /* YUB_SDK_YUB_SDK_DEFS_H_ */

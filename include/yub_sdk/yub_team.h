/* Team functions. Built so far: the registration of the team-event callback,
   which hears team events nobody asked for, among them the unread counts of
   team messages that asked for read receipts (notification id 2010, data
   [{"client_msg_id", "count"}]). It runs on the library's core thread, with an
   empty extension text. */
#ifndef YUB_SDK_YUB_TEAM_H_
#define YUB_SDK_YUB_TEAM_H_

#include "yub_sdk/yub_sdk_defs.h"

YUB_SDK_EXTERN_C_BEGIN

/* Replaces the registered team-event callback; NULL switches team events off.
   json_extension is not read. */
YUB_SDK_EXPORT void yub_team_reg_team_event_cb(const char *json_extension, yub_team_event_cb_func cb,
                                               const void *user_data);

YUB_SDK_EXTERN_C_END

#endif /* YUB_SDK_YUB_TEAM_H_ */

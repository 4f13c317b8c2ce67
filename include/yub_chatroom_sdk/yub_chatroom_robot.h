/* The robots of a room: a sync from the server, and queries of what the
   last sync brought. */
#ifndef YUB_CHATROOM_SDK_YUB_CHATROOM_ROBOT_H_
#define YUB_CHATROOM_SDK_YUB_CHATROOM_ROBOT_H_

#include "yub_chatroom_sdk/yub_chatroom_sdk_defs.h"

YUB_CHATROOM_SDK_EXTERN_C_BEGIN

/* Asks the server for the room's robots changed since time_tag (0: all) and
   keeps them for the two queries below. The callback is answered once: 200
   with a JSON array whose elements are texts, each a robot's JSON object
   ("accid", "icon", "name", "rid", "intro", "create_timetag",
   "update_timetag"); 20000 or 20001 at once when the room is not entered or
   not logged in; json_extension is not read. */
YUB_CHATROOM_SDK_EXPORT void yub_chatroom_get_robots_async(int64_t room_id, int64_t time_tag,
                                                           const char *json_extension,
                                                           yub_chatroom_result_cb_func cb, const void *user_data);

/* The robots the last sync of the room brought, as the callback above gives
   them; an empty text when there are none. Freed by the host with free;
   NULL only when memory runs out. */
YUB_CHATROOM_SDK_EXPORT char *yub_chatroom_query_all_robots_block(int64_t room_id);

/* One of those robots as a JSON object; a robot of empty texts and zero time
   tags when the room has none of that account. Freed with free. */
YUB_CHATROOM_SDK_EXPORT char *yub_chatroom_query_robot_by_accid_block(int64_t room_id, const char *accid);

YUB_CHATROOM_SDK_EXTERN_C_END

#endif /* YUB_CHATROOM_SDK_YUB_CHATROOM_ROBOT_H_ */

/* The chatroom library's room operations: members, member attributes,
   kick-outs and temporary mutes, the caller's own member record, the room's
   information and the room queue. Each call returns at once; its result
   arrives once through its callback (a NULL callback is not called): on the
   room's core thread when the server answered, or at once on the calling
   thread when the call is refused before sending (20000 the room is not
   entered, 20001 it is not logged in, 414 the arguments cannot be read),
   or 20000 when the room is left or cleaned up before the server answered
   (on the thread that ended it): the library stopped waiting, but the server
   may have done the operation (a member kicked, a mute set).
   Result texts are JSON; json_ext is always an empty text. A NULL text
   argument reads as empty; a json_extension argument is not read unless
   said. */
#ifndef YUB_CHATROOM_SDK_YUB_CHATROOM_OPERATIONS_H_
#define YUB_CHATROOM_SDK_YUB_CHATROOM_OPERATIONS_H_

#include "yub_chatroom_sdk/yub_chatroom_sdk_defs.h"

YUB_CHATROOM_SDK_EXTERN_C_BEGIN

/* A page of the room's members: query_json is an object with "type",
   "offset" and "limit" (all required). The result is an array of members. */
YUB_CHATROOM_SDK_EXPORT void yub_chatroom_get_members_online_async(int64_t room_id, const char *query_json,
                                                                   const char *json_extension,
                                                                   yub_chatroom_result_cb_func cb,
                                                                   const void *user_data);
/* The members named by ids_json, a JSON array of account ids (not empty). */
YUB_CHATROOM_SDK_EXPORT void yub_chatroom_get_members_by_ids_online_async(int64_t room_id, const char *ids_json,
                                                                          const char *json_extension,
                                                                          yub_chatroom_result_cb_func cb,
                                                                          const void *user_data);
/* Sets or clears one attribute of a member: attribute_json is an object with
   "account_id" (text), "attribute" (number) and "opt" (boolean), and an
   optional "notify_ext" text. The result is the member after the change
   (null when the server's member names an account that is not UTF-8 text,
   which JSON cannot carry unchanged). */
YUB_CHATROOM_SDK_EXPORT void yub_chatroom_set_member_attribute_async(int64_t room_id, const char *attribute_json,
                                                                     const char *json_extension,
                                                                     yub_chatroom_result_cb_func cb,
                                                                     const void *user_data);
/* The room's information as an object (null when the server refused);
   without "creator_id" when the server's is not UTF-8 text. */
YUB_CHATROOM_SDK_EXPORT void yub_chatroom_get_info_async(int64_t room_id, const char *json_extension,
                                                         yub_chatroom_result_cb_func cb, const void *user_data);
/* Puts a member out of the room; notify_ext travels with the room's notice. */
YUB_CHATROOM_SDK_EXPORT void yub_chatroom_kick_member_async(int64_t room_id, const char *account_id,
                                                            const char *notify_ext, const char *json_extension,
                                                            yub_chatroom_plain_result_cb_func cb,
                                                            const void *user_data);
/* Mutes a member for `duration` seconds (0 ends a mute). The result is an
   object with "room_id", "account_id", "temp_mute" (1 or 0) and
   "temp_mute_rest_duration". */
YUB_CHATROOM_SDK_EXPORT void yub_chatroom_temp_mute_member_async(int64_t room_id, const char *account_id,
                                                                 int64_t duration, bool need_notify,
                                                                 const char *notify_ext, const char *json_extension,
                                                                 yub_chatroom_result_cb_func cb,
                                                                 const void *user_data);
/* Changes the room's "name", "announcement", "broadcast_url", "ext" or
   "queuelevel" (room_info_json, an object). */
YUB_CHATROOM_SDK_EXPORT void yub_chatroom_update_room_info_async(int64_t room_id, const char *room_info_json,
                                                                 bool need_notify, const char *notify_ext,
                                                                 const char *json_extension,
                                                                 yub_chatroom_plain_result_cb_func cb,
                                                                 const void *user_data);
/* Changes the caller's own "nick", "avatar" or "ext" in the room (role_json,
   an object); json_extension is read: {"need_save": true} keeps the change
   beyond this stay. A new "ext" also goes with later logins of the room. */
YUB_CHATROOM_SDK_EXPORT void yub_chatroom_update_my_role_async(int64_t room_id, const char *role_json,
                                                               bool need_notify, const char *notify_ext,
                                                               const char *json_extension,
                                                               yub_chatroom_plain_result_cb_func cb,
                                                               const void *user_data);
/* Puts an element (key, value) into the room's queue; json_extension is
   read: {"transient": true} marks the element transient, as the server
   understands it. */
YUB_CHATROOM_SDK_EXPORT void yub_chatroom_queue_offer_async(int64_t room_id, const char *key, const char *value,
                                                            const char *json_extension,
                                                            yub_chatroom_plain_result_cb_func cb,
                                                            const void *user_data);
/* Takes the element `key` (empty: the first) out of the queue. The result is
   an object with "key" and "value". */
YUB_CHATROOM_SDK_EXPORT void yub_chatroom_queue_poll_async(int64_t room_id, const char *key,
                                                           const char *json_extension,
                                                           yub_chatroom_result_cb_func cb, const void *user_data);
/* Every element of the queue: an array of objects with "key" and "value". */
YUB_CHATROOM_SDK_EXPORT void yub_chatroom_queue_list_async(int64_t room_id, const char *json_extension,
                                                           yub_chatroom_result_cb_func cb, const void *user_data);
/* The first element of the queue, left in it: "key" and "value". */
YUB_CHATROOM_SDK_EXPORT void yub_chatroom_queue_header_async(int64_t room_id, const char *json_extension,
                                                             yub_chatroom_result_cb_func cb, const void *user_data);
/* Empties the queue. */
YUB_CHATROOM_SDK_EXPORT void yub_chatroom_queue_drop_async(int64_t room_id, const char *json_extension,
                                                           yub_chatroom_plain_result_cb_func cb,
                                                           const void *user_data);
/* Changes the values of several elements: elements_json is an array of
   objects with "key" and "value" (a key given twice counts once, the first
   time). The result is an array of keys, as the server names them. */
YUB_CHATROOM_SDK_EXPORT void yub_chatroom_batch_upate_async(int64_t room_id, const char *elements_json,
                                                            bool need_notify, const char *notify_ext,
                                                            const char *json_extension,
                                                            yub_chatroom_result_cb_func cb, const void *user_data);

YUB_CHATROOM_SDK_EXTERN_C_END

#endif /* YUB_CHATROOM_SDK_YUB_CHATROOM_OPERATIONS_H_ */

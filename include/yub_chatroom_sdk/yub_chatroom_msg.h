/* Room messages: the host's message callbacks, sending, and the room's
   message history. */
#ifndef YUB_CHATROOM_SDK_YUB_CHATROOM_MSG_H_
#define YUB_CHATROOM_SDK_YUB_CHATROOM_MSG_H_

#include "yub_chatroom_sdk/yub_chatroom_sdk_defs.h"

YUB_CHATROOM_SDK_EXTERN_C_BEGIN

/* The message callbacks, one per kind for every room; a new registration
   replaces the earlier one and NULL switches it off; the first argument is
   not read. They run on the room's core thread, json_ext is NULL; the send
   ack's refusals below say where they run instead.
   - send ack: the outcome of each yub_chatroom_send_msg, once: 200 with the
     message as the server took it; otherwise the code with a message holding
     "client_msg_id": 416 sending too fast, 408 no acknowledgement; 20000
     when the room is left or cleaned up before the message was
     acknowledged, then on the thread that ended it: the library stopped
     waiting, but the server may have taken the message and relayed it to
     the room, so send it again only knowing the room may see it twice. A
     send refused at once
     hears its ack with the host's text as it gave it inside
     yub_chatroom_send_msg, on the caller's thread, before the call returns:
     20000 room not entered, 20001 not logged in, 10414 not a JSON object;
     one made while yub_chatroom_cleanup runs hears 20000 on the door's
     thread (none when made inside the callback of such an answer, or of any
     answer the clean-up gives what it cut short);
   - receive msg: one message of another member;
   - receive msgs: a JSON array of messages, while batch reporting is on
     (with batch reporting on and this one not registered, messages still
     reach the receive msg callback one by one);
   - notification: the "msg_attach" of a notification message (type 5),
     before the message itself. */
YUB_CHATROOM_SDK_EXPORT void yub_chatroom_reg_send_msg_ack_cb(const char *json_extension,
                                                              yub_chatroom_send_msg_ack_cb_func cb,
                                                              const void *user_data);
YUB_CHATROOM_SDK_EXPORT void yub_chatroom_reg_receive_msg_cb(const char *json_extension,
                                                             yub_chatroom_receive_msg_cb_func cb,
                                                             const void *user_data);
YUB_CHATROOM_SDK_EXPORT void yub_chatroom_reg_receive_msgs_cb(const char *json_extension,
                                                              yub_chatroom_receive_msgs_cb_func cb,
                                                              const void *user_data);
YUB_CHATROOM_SDK_EXPORT void yub_chatroom_reg_receive_notification_cb(
    const char *json_extension, yub_chatroom_receive_notification_cb_func cb, const void *user_data);

/* Sends a room message: a JSON object with "client_msg_id", "msg_type",
   "msg_attach", "ext", "body", "history_save" (0: not kept in the room's
   history), "anti_spam_enable", "anti_spam_content", "anti_spam_business_id",
   "anti_spam_using_quelt", "high_priority_flag", "resend_flag". The outcome
   arrives through the send-ack callback. Called from a host's thread while
   over 256 of the room's messages and operations are under way (a message
   until its send-ack callback has returned, an operation or history query
   until the room's thread has taken it), it first waits while they keep
   ending (going on once 2 ms pass without one while a library callback
   runs in the host and none ends, and once 1 s passes without one), so
   threads that send without a pause are held to the pace of the room and
   its server; the room's operations and history queries do the same. Once
   the room's exit or the clean-up is asked for, messages and operations
   still queued are not sent and are answered 20000; those already sent and
   not yet acknowledged are answered 20000 too, although the server may have
   taken them (see the send ack above). */
YUB_CHATROOM_SDK_EXPORT void yub_chatroom_send_msg(int64_t room_id, const char *msg_json);

/* The room's message history from the server: query_json holds "start"
   (position, unsigned 64-bit) and "limit" (both required, else 414),
   "reverse" (bool, default false) and "msgtypes" (array of message types).
   The callback gets a JSON array of messages ("null" when there are none);
   json_extension is not read. */
YUB_CHATROOM_SDK_EXPORT void yub_chatroom_get_msg_history_online_async(int64_t room_id, const char *query_json,
                                                                       const char *json_extension,
                                                                       yub_chatroom_result_cb_func cb,
                                                                       const void *user_data);

YUB_CHATROOM_SDK_EXTERN_C_END

#endif /* YUB_CHATROOM_SDK_YUB_CHATROOM_MSG_H_ */

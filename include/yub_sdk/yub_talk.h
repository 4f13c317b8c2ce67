/* Talk functions: sending one-to-one, team and super-team messages, their
   acknowledgements, the messages that arrive, forwarded copies and attachment
   paths. Acknowledgements and received messages come on the library's core
   thread. Session types: 0 one-to-one, 1 team, 5 super team. */
#ifndef YUB_SDK_YUB_TALK_H_
#define YUB_SDK_YUB_TALK_H_

#include "yub_sdk/yub_sdk_defs.h"

YUB_SDK_EXTERN_C_BEGIN

/* A filter: message JSON, extension text; true keeps the message out. */
typedef bool (*yub_talk_filter_cb_func)(const char *json, const char *json_ext, const void *user_data);

/* Sends a message (message JSON with at least "msg_type", "to_type",
   "client_msg_id" and "to_accid"). The result, success or failure, reaches the
   acknowledgement callback once: {"talk_id", "msg_id", "rescode",
   "msg_timetag"}, where "msg_id" is the "client_msg_id" the host gave. Codes:
   200 the server took the message; 404 the server knows no account of that
   "to_accid" (nothing is delivered); 7101 the server refused it; 408 no answer
   came in time; 414 or 10414 a message that cannot be sent as given; 416 no
   serial was free; 10200, 10502 or 10508 its attachment's upload was stopped,
   failed or refused; 20000 the clean-up ended it; 20001 it was sent without a
   login or a logout ended it (one sent while a logout is under way, or sent
   before it and not yet gone out, is not stored). 20000 and 20001 of an end
   mean that the library stopped waiting, not that the server never got the
   message: one already written to the link may be stored and delivered by
   the server, even after the logout's callback was heard, while the local
   history marks it failed; so send it again only knowing the peer may get
   it twice (with the same "client_msg_id"). Other codes a server
   answers (803, a team it does not know) are handed on as they are. While
   many sends are under way (not yet answered), a call waits for one of them
   to end before it returns, while the account is logged in for as long as
   the server takes to read them: host threads that send without a pause go
   at the library's pace and the server's.
   Attachments: an image, audio, video, file or custom message with a
   "local_res_path" and no "url" in its "msg_attach" has that file uploaded
   before the message goes, the URL put in its attachment. The path must
   name a regular file (a symbolic link to one is followed); when it names
   nothing, a folder (or a link to one), a FIFO or a device, or a file that
   cannot be opened (no descriptor left, no permission), the message is
   answered 10502 and nothing is sent: no upload starts, no upload token is
   taken, and its history row is marked failed. A message whose "msg_attach"
   already carries its "url" was uploaded before and is sent as given, its
   "local_res_path" not read; one without a "local_res_path" is sent as
   given too. */
YUB_SDK_EXPORT void yub_talk_send_msg(const char *json_msg, const char *json_ext, yub_progress_cb_func cb,
                                      const void *user_data);
/* Stops the attachment upload of a file message. */
YUB_SDK_EXPORT void yub_talk_stop_send_msg(const char *json_msg, const char *json_ext);
YUB_SDK_EXPORT void yub_talk_reg_ack_cb(const char *json_extension, yub_text_cb_func cb, const void *user_data);
/* Received messages: online ones one at a time; an off-line batch as one
   session's JSON array to the batch callback when it is registered, else one
   at a time. Each message reaches them once, also when the server sends it
   again after a lost link or a logout and login of the same account (the
   library remembers its last 20,000 messages until the clean-up), and after
   a logout also in a later process: what was handed on is marked read before
   the logout reaches the server, sent ahead of the logout's request on the
   same link. A logout always completes locally, though: when the server has
   not read those mark-reads by the time the link closes (it stopped reading
   while still sending, say), they are lost with the link, and the next
   process of the account is handed those messages again (tell them apart by
   "client_msg_id", as after a crash). Messages that arrive once a logout was asked
   for wait with the server for the account's next login. A message is marked
   read at the server only once its row is in the local history (or it needs
   none: filtered out, or stored before), so none the host was handed is ever
   missing from the history; but after a crash (a process killed or ended
   without a logout) the next process may be handed again the messages whose
   mark-read had not left yet: a host that must show each once tells them
   apart by "client_msg_id". */
YUB_SDK_EXPORT void yub_talk_reg_receive_cb(const char *json_extension, yub_json_ext_cb_func cb,
                                            const void *user_data);
YUB_SDK_EXPORT void yub_talk_reg_receive_msgs_cb(const char *json_extension, yub_json_ext_cb_func cb,
                                                 const void *user_data);
YUB_SDK_EXPORT void yub_talk_reg_notification_filter_cb(const char *json_extension, yub_talk_filter_cb_func cb,
                                                        const void *user_data);
YUB_SDK_EXPORT void yub_talk_reg_message_filter_cb(const char *json_extension, yub_talk_filter_cb_func cb,
                                                   const void *user_data);
/* The message JSON of a forwarded copy of `src_msg_json`, or "" when the source
   is not a JSON object, is a notification, or holds a "msg_type" or
   "log_status" that is no integer; freed with yub_global_free_str_buf. */
YUB_SDK_EXPORT char *yub_talk_create_retweet_msg(const char *src_msg_json, const char *client_msg_id,
                                                 int retweet_to_session_type, const char *retweet_to_session_id,
                                                 const char *msg_setting, int64_t timetag);
/* Where the attachment of a message is or will be stored locally ("" for types
   without a file); freed with yub_global_free_str_buf. */
YUB_SDK_EXPORT char *yub_talk_get_attachment_path_from_msg(const char *json_msg);
YUB_SDK_EXPORT void yub_talk_reg_receive_broadcast_cb(const char *json_extension, yub_json_ext_cb_func cb,
                                                      const void *user_data);
YUB_SDK_EXPORT void yub_talk_reg_receive_broadcast_msgs_cb(const char *json_extension, yub_json_ext_cb_func cb,
                                                           const void *user_data);
/* Recalls a sent message (message JSON with its "client_msg_id"); cb gets the
   result code and a JSON array of one object {"msg_id", "to_id", "from_id",
   "notify", "to_type", "time", ...}: 10508 when the message never reached the
   server, 414 when the text is not a JSON object or the message is unknown.
   The 414 for a text that is not a JSON object comes inside the call, on the
   caller's thread; every other answer comes from a library thread after the
   call returned. */
YUB_SDK_EXPORT void yub_talk_recall_msg(const char *json_msg, const char *notify, const char *json_extension,
                                        yub_result_cb_func cb, const void *user_data);
/* Recall notices (the peer's, a team operator's or this account's other
   devices'): code 200 and a JSON array of notices; the extension is NULL. */
YUB_SDK_EXPORT void yub_talk_reg_recall_msg_cb(const char *json_extension, yub_result_cb_func cb,
                                               const void *user_data);

YUB_SDK_EXTERN_C_END

#endif /* YUB_SDK_YUB_TALK_H_ */

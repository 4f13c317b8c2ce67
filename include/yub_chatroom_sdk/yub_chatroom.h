/* The chatroom library's functions: start-up and clean-up, entering and
   leaving rooms, the host's callbacks, room login state, the process-wide
   proxy, the batch-report switch and the host's own tasks.

   Callbacks run on the library's threads, one after another on each (most
   on a room's core thread), and a room's exit and the clean-up wait for the
   acknowledgements queued there before them. A host that holds, around its
   calls into the library, a lock that its callbacks also take starves those
   callbacks and every end queued behind them. Hold such a lock only to copy
   what a call needs, and make the call with it released.

   A 20000 that a room's exit or the clean-up gives a send or an operation
   already sent means that the library stopped waiting for it, not that the
   server never got it: the server may have relayed the message or done the
   operation. */
#ifndef YUB_CHATROOM_SDK_YUB_CHATROOM_H_
#define YUB_CHATROOM_SDK_YUB_CHATROOM_H_

#include "yub_chatroom_sdk/yub_chatroom_sdk_defs.h"

YUB_CHATROOM_SDK_EXTERN_C_BEGIN

/* Takes the library's hold on the process-wide foundation objects it shares
   with the IM library and starts the socket layer. Never refuses; a second
   call repeats the steps. json_extension (NULL is fine) may hold
   {"upload_sdk_events_after_login": true}: only then does a room's server
   get the SDK's log files when it asks for them (they are packed, sent over
   https unless the host named its own storage addresses, and deleted); a
   later call without the key keeps the setting. */
YUB_CHATROOM_SDK_EXPORT void yub_chatroom_init(const char *json_extension);

/* Closes every room and stops the library's threads, then drops the
   library's hold on the shared foundation objects (the IM library keeps its
   own). An entry whose login had not ended hears the enter callback with
   step 1 and 20000 on the door's thread (the library's, not the caller's)
   before it returns. A later yub_chatroom_init is allowed. Call it from a
   host thread: called from inside one of the library's callbacks (a room's
   callbacks, a task of yub_sdk_docallback_async, and the refusals given
   inside the host's own call, such as a send's 20000 or an entry's 414) it
   is refused at once with an error line in the log and nothing is closed.
   Called while another clean-up runs, it returns once that one has
   finished. While it runs every other call returns at once and touches
   nothing; a send among them hears 20000 on the door's thread before the
   clean-up returns, except one made from inside the callback of an answer
   the door gives (such a 20000, or an entry the clean-up cut short) or of
   any answer the clean-up gives as it closes the rooms (a send or an
   operation it cut short, on a room's thread or the clean-up's own): it is
   refused and answers nothing (one line on the process's error output, the
   log being gone), so a host that sends again from each refusal cannot keep
   the clean-up from returning. While many answers wait for the door's
   thread such a call waits as long as that thread keeps answering them (it
   goes on once 2 ms pass without an answer while a library callback runs
   in the host and none ends, and once 1 s passes without one); in the
   clean-up's last step a
   send is answered 20000 on its own thread before the call returns, once
   the answers owed before it have run (it waits for them the same way), so
   host threads that keep calling cannot keep it answering either; that
   answer is one of the library's callbacks too (a clean-up called inside it
   is refused, a call made inside it answers nothing). A host that returns from main without it, rooms
   entered and sends waiting, ends cleanly: nothing is closed or answered at
   exit and no callback comes from the exit handlers, but one already on its
   way on a library thread may still come, so such a host keeps what its
   callbacks use alive to the end. */
YUB_CHATROOM_SDK_EXPORT void yub_chatroom_cleanup(void);

/* The host's callbacks, one per kind for every room; a new registration
   replaces the earlier one and NULL switches it off. The first argument is not
   read. The callbacks run on the library's threads (the room's core or link
   thread), except the enter callback of an entry refused at once: it runs
   inside yub_chatroom_enter or yub_chatroom_enter_with_anoymity, on the
   caller's thread, with step 1 and 20000 (enter data refused, no room core
   free, the library being cleaned up) or 414 (an anonymous entry's integer of
   another kind), before the call returns false; a warning of enter data of
   another format (20003) comes there too, and the entry goes on. The entries
   yub_chatroom_cleanup cuts short hear step 1 and 20000 on the door's thread.
   json_ext is NULL except for the exit callback. */
YUB_CHATROOM_SDK_EXPORT void yub_chatroom_reg_enter_cb(const char *json_extension, yub_chatroom_enter_cb_func cb,
                                                       const void *user_data);
YUB_CHATROOM_SDK_EXPORT void yub_chatroom_reg_exit_cb(const char *json_extension, yub_chatroom_exit_cb_func cb,
                                                      const void *user_data);
YUB_CHATROOM_SDK_EXPORT void yub_chatroom_reg_link_condition_cb(const char *json_extension,
                                                                yub_chatroom_link_condition_cb_func cb,
                                                                const void *user_data);

/* Enters a room with the enter data the IM library handed the host for it
   (yub_plugin_chatroom_request_enter_async) and an optional JSON object with
   "nick", "avatar", "ext", "notify_ext". False, after an enter callback with
   step 1, when the data is refused or no room core is free; otherwise the
   login's steps and result arrive through the enter callback. */
YUB_CHATROOM_SDK_EXPORT bool yub_chatroom_enter(int64_t room_id, const char *enter_data,
                                                const char *enter_info_json);

/* Enters a room without an IM login: anonymity_json is an object with
   "app_key", "app_data_path", "log_level" (default 5) and "address" (a text
   holding a JSON array of "host:port" link addresses); enter_info_json as
   above, plus "random_id" (1: a new random account). False, after an enter
   callback with step 1 and 414, when "log_level" or "random_id" is given but
   is no integer (1.5, true, "1", a number out of range). */
YUB_CHATROOM_SDK_EXPORT bool yub_chatroom_enter_with_anoymity(int64_t room_id, const char *anonymity_json,
                                                              const char *enter_info_json);

/* Leaves a room; the outcome arrives through the exit callback. */
YUB_CHATROOM_SDK_EXPORT void yub_chatroom_exit(int64_t room_id);

/* Runs task(user_data) on the library's callback thread. False, and the
   task never runs, before the first room entry and after clean-up. */
YUB_CHATROOM_SDK_EXPORT bool yub_sdk_docallback_async(yub_chatroom_task_func task, const void *user_data);

/* kYUBChatRoomLoginStateLogined when the room is logged in, else
   kYUBChatRoomLoginStateUnLogined. */
YUB_CHATROOM_SDK_EXPORT int yub_chatroom_get_login_state(int64_t room_id);

/* Sets the process-wide proxy (shared with the IM library) for links opened
   afterwards: YUBChatRoomProxyType, host, port (0 to 65535), user, password.
   SOCKS4 and SOCKS4A drop user and password; type 0 clears the setting; any
   other type or a port out of range changes nothing. White space around the
   texts is dropped; a NULL text reads as empty. */
YUB_CHATROOM_SDK_EXPORT void yub_chatroom_set_proxy(int type, const char *host, int port, const char *user,
                                                    const char *password);

/* While on, arriving room messages reach the receive-messages callback as
   JSON arrays instead of one by one. Process-wide. */
YUB_CHATROOM_SDK_EXPORT void yub_chatroom_set_msgs_batch_report(bool batch);

YUB_CHATROOM_SDK_EXTERN_C_END

#endif /* YUB_CHATROOM_SDK_YUB_CHATROOM_H_ */

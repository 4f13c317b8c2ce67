/* The chatroom library's functions: start-up and clean-up, room login state,
   the process-wide proxy and the batch-report switch. */
#ifndef YUB_CHATROOM_SDK_YUB_CHATROOM_H_
#define YUB_CHATROOM_SDK_YUB_CHATROOM_H_

#include "yub_chatroom_sdk/yub_chatroom_sdk_defs.h"

YUB_CHATROOM_SDK_EXTERN_C_BEGIN

/* Takes the library's hold on the process-wide foundation objects it shares
   with the IM library and starts the socket layer. Never refuses; a second
   call repeats the steps. The argument is not read (NULL is fine). */
YUB_CHATROOM_SDK_EXPORT void yub_chatroom_init(const char *json_extension);

/* Closes every room and stops the library's threads, then drops the
   library's hold on the shared foundation objects (the IM library keeps its
   own). A later yub_chatroom_init is allowed. */
YUB_CHATROOM_SDK_EXPORT void yub_chatroom_cleanup(void);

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

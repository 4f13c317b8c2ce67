/* Plug-in functions: what another library of the same process needs from this
   one's login. */
#ifndef YUB_SDK_YUB_PLUGIN_H_
#define YUB_SDK_YUB_PLUGIN_H_

#include "yub_sdk/yub_sdk_defs.h"

YUB_SDK_EXTERN_C_BEGIN

/* Result code, the room's enter data (hex text), extension (empty). The text
   is enciphered under a key that lives only in this process: hand it, as it
   is, to the chatroom library's entry in the same process, and look at the
   code first (a failed request still gives text, without the login's
   identity). */
typedef void (*yub_plugin_chatroom_request_enter_cb_func)(int res_code, const char *enter_data, const char *json_ext,
                                                          const void *user_data);

/* The enter data of chatroom room_id. Before a login (or after a logout) the
   callback is called before this returns, with 20000; while the login is
   lost, with 20001; otherwise on the library's core thread with the server's
   answer. json_extension is not read. */
YUB_SDK_EXPORT void yub_plugin_chatroom_request_enter_async(int64_t room_id, const char *json_extension,
                                                            yub_plugin_chatroom_request_enter_cb_func cb,
                                                            const void *user_data);

YUB_SDK_EXTERN_C_END

#endif /* YUB_SDK_YUB_PLUGIN_H_ */

/* Pass-through proxy: HTTP requests that the messaging server performs for
   the host over the link, and HTTP messages the server pushes. Answers and
   pushes arrive on the library's core thread. */
#ifndef YUB_SDK_YUB_PASS_THROUGH_PROXY_H_
#define YUB_SDK_YUB_PASS_THROUGH_PROXY_H_

#include "yub_sdk/yub_sdk_defs.h"

YUB_SDK_EXTERN_C_BEGIN

/* Result code, answer header text, answer body text, extension (empty). A
   request without host is answered 414, one sent before login 20001. */
typedef void (*yub_pass_through_proxy_send_http_request_cb_func)(int res_code, const char *header, const char *body,
                                                                  const char *json_ext, const void *user_data);
/* Sender account, body text, the server's number for the message. */
typedef void (*yub_pass_through_proxy_received_http_msg_cb_func)(const char *from_accid, const char *body,
                                                                  uint64_t time, const void *user_data);

/* Replaces the callback of pushed messages (NULL: they are dropped); it
   stays across logins. json_extension is not read. */
YUB_SDK_EXPORT void yub_reg_received_http_msg_cb(yub_pass_through_proxy_received_http_msg_cb_func cb,
                                                 const char *json_extension, const void *user_data);
/* header: "Name: value" lines; method: the server's number (0 GET, 1 POST,
   2 PUT, 3 DELETE on the development server). json_extension is not read. */
YUB_SDK_EXPORT void yub_pass_through_proxy_send_http_request(const char *host, const char *path, int method,
                                                             const char *header, const char *body,
                                                             const char *json_extension,
                                                             yub_pass_through_proxy_send_http_request_cb_func cb,
                                                             const void *user_data);

YUB_SDK_EXTERN_C_END

#endif /* YUB_SDK_YUB_PASS_THROUGH_PROXY_H_ */

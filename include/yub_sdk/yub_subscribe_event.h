/* Event-subscription functions: publishing the user's events, subscribing to,
   unsubscribing from and querying other accounts' events, and the pushed
   events. Everything is answered on the library's core thread with one-line
   JSON texts; an empty list is "null". Nothing is sent before login. */
#ifndef YUB_SDK_YUB_SUBSCRIBE_EVENT_H_
#define YUB_SDK_YUB_SUBSCRIBE_EVENT_H_

#include "yub_sdk/yub_sdk_defs.h"

YUB_SDK_EXTERN_C_BEGIN

/* Result code, event type, result JSON (an event, an account array or an
   array of subscriptions), extension text. */
typedef void (*yub_subscribe_event_cb_func)(int res_code, int event_type, const char *result, const char *json_ext,
                                            const void *user_data);
/* Result code and event type of a batch unsubscribe. */
typedef void (*yub_batch_unsubscribe_event_cb_func)(int res_code, int event_type, const char *json_ext,
                                                    const void *user_data);
/* A pushed event, or an array of pushed events. */
typedef void (*yub_push_event_cb_func)(int res_code, const char *result, const char *json_ext,
                                       const void *user_data);

YUB_SDK_EXPORT void yub_subscribe_event_reg_push_event_cb(const char *json_extension, yub_push_event_cb_func cb,
                                                          const void *user_data);
YUB_SDK_EXPORT void yub_subscribe_event_reg_batch_push_event_cb(const char *json_extension,
                                                                yub_push_event_cb_func cb, const void *user_data);
/* event_json: {"event_type", "event_value", "msgid_client", "ttl", ...}. */
YUB_SDK_EXPORT void yub_publish_event(const char *event_json, const char *json_extension,
                                      yub_subscribe_event_cb_func cb, const void *user_data);
/* accounts: a JSON array of accounts. */
YUB_SDK_EXPORT void yub_subscribe_event(int event_type, int64_t ttl, int sync_event, const char *accounts,
                                        const char *json_extension, yub_subscribe_event_cb_func cb,
                                        const void *user_data);
YUB_SDK_EXPORT void yub_unsubscribe_event(int event_type, const char *accounts, const char *json_extension,
                                          yub_subscribe_event_cb_func cb, const void *user_data);
YUB_SDK_EXPORT void yub_batch_unsubscribe_event(int event_type, const char *json_extension,
                                                yub_batch_unsubscribe_event_cb_func cb, const void *user_data);
YUB_SDK_EXPORT void yub_query_subscribe_event(int event_type, const char *accounts, const char *json_extension,
                                              yub_subscribe_event_cb_func cb, const void *user_data);
YUB_SDK_EXPORT void yub_batch_query_subscribe_event(int event_type, const char *json_extension,
                                                    yub_subscribe_event_cb_func cb, const void *user_data);

YUB_SDK_EXTERN_C_END

#endif /* YUB_SDK_YUB_SUBSCRIBE_EVENT_H_ */

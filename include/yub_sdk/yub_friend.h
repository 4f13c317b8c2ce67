/* Friend functions: requests and direct adds, deletion and updates (answered
   on the library's core thread), the friend list, one friend's profile and a
   keyword search from the local store (answered on its friend thread, or on
   its core thread for accounts whose friends live in the user document), a
   blocking friendship test, and the friend-change notification. Results are
   indented JSON texts; an empty list or an unknown friend is "null". */
#ifndef YUB_SDK_YUB_FRIEND_H_
#define YUB_SDK_YUB_FRIEND_H_

#include "yub_sdk/yub_sdk_defs.h"

YUB_SDK_EXTERN_C_BEGIN

/* How a friend request asks: 1 and 3 make both sides friends as soon as the
   server accepts; the others change nothing locally. */
typedef enum {
  kYUBFriendVerifyTypeAdd = 1,    /* add at once */
  kYUBFriendVerifyTypeAsk = 2,    /* ask the other account */
  kYUBFriendVerifyTypeAgree = 3,  /* agree to a request */
  kYUBFriendVerifyTypeReject = 4  /* reject a request */
} YUBVerifyType;

/* The first argument of the friend-change callback. */
typedef enum {
  kYUBFriendChangeTypeRequest = 1, /* {"accid", "type"} after one's own request; {"accid", "msg", "type"} pushed */
  kYUBFriendChangeTypeDel = 2,     /* {"accid"} */
  kYUBFriendChangeTypeUpdate = 3,  /* {"info": friend} */
  kYUBFriendChangeTypeSyncList = 5 /* {"list": [friend, ...]} */
} YUBFriendChangeType;

/* Result code of a request, deletion or update; the extension text is empty. */
typedef void (*yub_friend_opt_cb_func)(int res_code, const char *json_ext, const void *user_data);
/* Result code 200 and {"list": [friend, ...]} or "null". */
typedef void (*yub_friend_get_list_cb_func)(int res_code, const char *result, const char *json_ext,
                                            const void *user_data);
/* The account asked for and its friend object, or "null" when it is no friend. */
typedef void (*yub_friend_get_profile_cb_func)(const char *accid, const char *result, const char *json_ext,
                                               const void *user_data);
/* A YUBFriendChangeType and its data (empty for a list sync without friends). */
typedef void (*yub_friend_change_cb_func)(int type, const char *result, const char *json_ext,
                                          const void *user_data);

YUB_SDK_EXPORT void yub_friend_reg_changed_cb(const char *json_extension, yub_friend_change_cb_func cb,
                                              const void *user_data);
YUB_SDK_EXPORT void yub_friend_request(const char *accid, int verify_type, const char *msg, const char *json_extension,
                                       yub_friend_opt_cb_func cb, const void *user_data);
/* json_extension may hold {"delete_alias": true}. */
YUB_SDK_EXPORT void yub_friend_delete(const char *accid, const char *json_extension, yub_friend_opt_cb_func cb,
                                      const void *user_data);
/* friend_json: {"accid", "flag", "beflag", "source", "alias", "bits", "ex"}. */
YUB_SDK_EXPORT void yub_friend_update(const char *friend_json, const char *json_extension, yub_friend_opt_cb_func cb,
                                      const void *user_data);
YUB_SDK_EXPORT void yub_friend_get_list(const char *json_extension, yub_friend_get_list_cb_func cb,
                                        const void *user_data);
YUB_SDK_EXPORT void yub_friend_get_profile(const char *accid, const char *json_extension,
                                           yub_friend_get_profile_cb_func cb, const void *user_data);
/* True when both sides are friends; false without a login. */
YUB_SDK_EXPORT bool yub_friend_query_friendship_block(const char *accid);
/* Friends whose alias contains the keyword. */
YUB_SDK_EXPORT void yub_friend_query_by_keyword(const char *keyword, const char *json_extension,
                                                yub_friend_get_list_cb_func cb, const void *user_data);

YUB_SDK_EXTERN_C_END

#endif /* YUB_SDK_YUB_FRIEND_H_ */

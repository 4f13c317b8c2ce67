/* Data-sync notices. */
#ifndef YUB_SDK_YUB_DATA_SYNC_H_
#define YUB_SDK_YUB_DATA_SYNC_H_

#include "yub_sdk/yub_sdk_defs.h"

YUB_SDK_EXTERN_C_BEGIN

/* One synced item after login: the item, its status and a JSON text.
   sync_type 2000 is the whole sync of a login or relogin: status 1 once it
   ended, 2 when it failed (the library then logs in again). With the default
   settings the off-line messages it brought were handed to the host before
   its status 1, and a session query asked from then on counts them. */
typedef void (*yub_data_sync_cb_func)(int sync_type, int status, const char *data_sync_info,
                                      const void *user_data);

/* Registers the data-sync notice; NULL switches it off. */
YUB_SDK_EXPORT void yub_data_sync_reg_complete_cb(yub_data_sync_cb_func cb, const void *user_data);

YUB_SDK_EXTERN_C_END

#endif /* YUB_SDK_YUB_DATA_SYNC_H_ */

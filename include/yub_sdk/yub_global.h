/* Global functions: releasing what the library hands out. */
#ifndef YUB_SDK_YUB_GLOBAL_H_
#define YUB_SDK_YUB_GLOBAL_H_

#include "yub_sdk/yub_sdk_defs.h"

YUB_SDK_EXTERN_C_BEGIN

/* Frees a text the library returned for the host to free. NULL is allowed. */
YUB_SDK_EXPORT void yub_global_free_str_buf(void *str);
/* Frees any other buffer the library handed out. NULL is allowed. */
YUB_SDK_EXPORT void yub_global_free_buf(void *data);

YUB_SDK_EXTERN_C_END

#endif /* YUB_SDK_YUB_GLOBAL_H_ */

/* Export and linkage macros shared by every public header of yub_chatroom_sdk. */
#ifndef YUB_CHATROOM_SDK_YUB_CHATROOM_SDK_EXPORT_H_
#define YUB_CHATROOM_SDK_YUB_CHATROOM_SDK_EXPORT_H_

/* The library builds with hidden visibility; only declarations marked with
   YUB_CHATROOM_SDK_EXPORT reach the dynamic symbol table. */
#if defined(YUB_CHATROOM_SDK_BUILDING) && defined(__GNUC__)
#define YUB_CHATROOM_SDK_EXPORT __attribute__((visibility("default")))
#else
#define YUB_CHATROOM_SDK_EXPORT
#endif

#ifdef __cplusplus
#define YUB_CHATROOM_SDK_EXTERN_C_BEGIN extern "C" {
#define YUB_CHATROOM_SDK_EXTERN_C_END }
#else
#define YUB_CHATROOM_SDK_EXTERN_C_BEGIN
#define YUB_CHATROOM_SDK_EXTERN_C_END
#endif

#endif /* YUB_CHATROOM_SDK_YUB_CHATROOM_SDK_EXPORT_H_ */

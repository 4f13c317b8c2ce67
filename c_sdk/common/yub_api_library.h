#ifndef C_SDK_COMMON_YUB_API_LIBRARY_H_
#define C_SDK_COMMON_YUB_API_LIBRARY_H_

// Each library compiles the shared C layer (this folder) into itself, and a
// name it defines has a definition per library: the door, the answer-later
// helper and the thread each library answers on are not the same in the two.
// Where both libraries' internals share one process with every name visible
// (the sanitizer build's test libraries, a static link of both), one
// library's calls would find the other's definitions. Every name of the
// shared layer therefore lives in a namespace of its library, inline so that
// code names it yub::capi::X.
// YUB_CAPI_LIBRARY_NAME names the library where a line must say which one
// wrote it.
#if defined(YUB_CHATROOM_SDK_BUILDING)
#define YUB_CAPI_LIBRARY_NAMESPACE chatroom_library
#define YUB_CAPI_LIBRARY_NAME "yub_chatroom_sdk"
#else
#define YUB_CAPI_LIBRARY_NAMESPACE im_library
#define YUB_CAPI_LIBRARY_NAME "yub_sdk"
#endif

#endif  // C_SDK_COMMON_YUB_API_LIBRARY_H_

#ifndef YUB_CHATROOM_LIB_MISC_HTTP_MANAGER_H_
#define YUB_CHATROOM_LIB_MISC_HTTP_MANAGER_H_

#include "core/core/transfer/transfer_engine.h"
#include "extension/memory/singleton.h"

namespace yub_chatroom {

// The chatroom library's own transfer engine (threads: those of the engine):
// its helper thread, gear and tables are apart from the IM library's, and it
// keeps no upload log.
class HttpManager : public nbase::Singleton<HttpManager, true>, public base::core::TransferEngine {};

}  // namespace yub_chatroom

#endif  // YUB_CHATROOM_LIB_MISC_HTTP_MANAGER_H_

// The bridge from the IM library to the chatroom library: a room's enter data
// (its link addresses, the identity of this login and the process's link
// settings, enciphered) for the host to hand to the chatroom library's entry.
// Calls run on the caller's thread (they check and post); answers and every
// host callback but a failed check's run on the core thread (2).
#ifndef YUB_LIB_PLUGIN_PLUGIN_IN_MANAGER_H_
#define YUB_LIB_PLUGIN_PLUGIN_IN_MANAGER_H_

#include <cstdint>

#include "core/core/core_callback_param.h"
#include "extension/callback/weak_callback.h"
#include "extension/memory/singleton.h"
#include "yub_service/service/chatroom/chatroom_protocol.h"

namespace yub {

class PluginInManager : public nbase::Singleton<PluginInManager, true>, private nbase::SupportWeakCallback {
 public:
  // (result code, result text, extension text)
  using HostCallback = service::ChatRoomHostCallback;

  PluginInManager() = default;
  ~PluginInManager() override = default;

  // Answers with the enter data text, under the answer's code (a failed
  // request's text carries the settings but no identity or addresses).
  // Without the chatroom service (before a login, after a logout): 20000 at
  // once on this thread; while the login is not standing: 20001 at once.
  void InvokeRequestChatRoomEnter(uint64_t room_id, const HostCallback& callback);
  // The same request, answered with the plain address list text.
  void InvokeGetChatRoomServerAddr(uint64_t room_id, const HostCallback& callback);

  // Core thread.
  void CallbackRequestChatRoomEnter(base::core::IAsynCallbackParam* param);
  void CallbackGetChatRoomServerAddr(base::core::IAsynCallbackParam* param);

 private:
  using Handler = void (PluginInManager::*)(base::core::IAsynCallbackParam*);
  void Request(uint64_t room_id, const HostCallback& callback, Handler handler);
  void DoRequest(uint64_t room_id, const HostCallback& callback, Handler handler);
};

}  // namespace yub

#endif  // YUB_LIB_PLUGIN_PLUGIN_IN_MANAGER_H_

/*
 * Requests a chatroom token and answers the host either with sealed enter data or with the plain
 * address text. Both public calls share Request and DoRequest and differ only in the member
 * function they pass, which DoRequest binds as the service's reply handler. The service is checked
 * on the caller's thread and fetched again on the core thread, so a logout between the two still
 * ends in an answer.
 */
#include "yub_lib/plugin/plugin_in_manager.h"

#include <memory>
#include <string>

#include "core/core/service_id.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "extension/thread/thread_manager.h"
#include "yub_lib/api/yub_res_code.h"
#include "yub_lib/helper/check_service.h"
#include "yub_lib/plugin/chatroom_enter_data_writer.h"
#include "yub_service/service/chatroom/chatroom_service.h"

namespace yub {

namespace {

void Answer(const PluginInManager::HostCallback& callback, int code, const std::string& text) {
  if (callback)
    callback(code, text, std::string());
}

}  // namespace

void PluginInManager::InvokeRequestChatRoomEnter(uint64_t room_id, const HostCallback& callback) {
  Request(room_id, callback, &PluginInManager::CallbackRequestChatRoomEnter);
}

void PluginInManager::InvokeGetChatRoomServerAddr(uint64_t room_id, const HostCallback& callback) {
  Request(room_id, callback, &PluginInManager::CallbackGetChatRoomServerAddr);
}

void PluginInManager::Request(uint64_t room_id, const HostCallback& callback, Handler handler) {
  std::shared_ptr<base::core::IYubCore> core;
  service::IChatRoomService* chatroom = nullptr;
  const int checked = tools::CheckService(core, chatroom);
  if (checked != kResSuccess) {
    Answer(callback, checked, std::string());
    return;
  }
  // The service is used on the core thread only, where a logout releases it.
  const bool posted = nbase::ThreadManager::PostTask(
      service::kThreadCore,
      ToWeakCallback([this, room_id, callback, handler] { DoRequest(room_id, callback, handler); }), FROM_HERE);
  // A refused post would leave the host waiting for good, so the failure is answered here, on the
  // caller's thread.
  if (!posted)
    Answer(callback, kResSDKNotReady, std::string());
}

void PluginInManager::DoRequest(uint64_t room_id, const HostCallback& callback, Handler handler) {
  DCHECK_ON_THREAD(service::kThreadCore);
  std::shared_ptr<base::core::IYubCore> core;
  service::IChatRoomService* chatroom = nullptr;
  // Logged out since the call: the host still hears once.
  const int checked = tools::CheckService(core, chatroom);
  // Only a missing service stops the request here; unlike in Request, a code other than success
  // does not when the service is present.
  if (!chatroom) {
    Answer(callback, checked, std::string());
    return;
  }
  // The host's callback goes along with the request and returns as host_callback in the answer, so
  // the bound handler needs to carry only the member pointer.
  chatroom->Invoke_RequestChatRoomToken(
      room_id, ToWeakCallback([this, handler](base::core::IAsynCallbackParam* param) { (this->*handler)(param); }),
      callback);
}

void PluginInManager::CallbackRequestChatRoomEnter(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* answer = dynamic_cast<service::ChatRoomTokenParam*>(param);
  // Without a host callback nobody would receive the text, so building and enciphering it is
  // skipped.
  if (!answer || !answer->host_callback)
    return;
  const std::string sealed = SealChatRoomEnterData(MakeChatRoomEnterData(*answer));
  if (sealed.empty()) {
    // Text that no reader can open must not arrive as a success.
    YLOG_ERR("[PluginInManager] chatroom enter data of room {0} could not be enciphered") << answer->room_id;
    Answer(answer->host_callback, kResSDKNotReady, std::string());
    return;
  }
  Answer(answer->host_callback, answer->res_code, sealed);
}

void PluginInManager::CallbackGetChatRoomServerAddr(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* answer = dynamic_cast<service::ChatRoomTokenParam*>(param);
  if (!answer)
    return;
  // Answer makes the null check on the callback; a reply without addresses arrives as the text
  // null under the answer's own code.
  Answer(answer->host_callback, answer->res_code, ChatRoomAddressText(answer->addresses));
}

}  // namespace yub

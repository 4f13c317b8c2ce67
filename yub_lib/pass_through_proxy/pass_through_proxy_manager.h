// The host's way to HTTP through the messaging server: requests that the
// server performs over the link, and the HTTP messages it pushes. Requests
// and registrations run on the caller's thread (they only post); answers,
// pushes and every host callback run on the core thread (2).
#ifndef YUB_LIB_PASS_THROUGH_PROXY_PASS_THROUGH_PROXY_MANAGER_H_
#define YUB_LIB_PASS_THROUGH_PROXY_PASS_THROUGH_PROXY_MANAGER_H_

#include <cstdint>
#include <functional>
#include <string>

#include "core/core/core_callback_param.h"
#include "extension/callback/weak_callback.h"
#include "extension/memory/singleton.h"
#include "yub_service/callback_slot.h"
#include "yub_service/service/srvproxy/srvproxy_protocol.h"

namespace yub {

class PassThroughProxyManager : public nbase::Singleton<PassThroughProxyManager, true>,
                                private nbase::SupportWeakCallback {
 public:
  // (result code, header text, body text, extension)
  using SendCallback = service::SendHttpCallback;
  // (sender account, body text, number)
  using ReceivedCallback = std::function<void(const std::string&, const std::string&, uint64_t)>;

  PassThroughProxyManager() = default;
  ~PassThroughProxyManager() override = default;

  // Answers at once, on this thread, 414 for a request without host and
  // 20001 while no login holds the service.
  void InvokeSendHttpRequest(const service::SendHttpRequestParam& param, const SendCallback& callback);
  // An empty function switches delivery off; the registration outlives logins.
  void RegReceivedHttpMsgCb(ReceivedCallback callback) { received_cb_.Set(std::move(callback)); }

  // Core thread.
  void DoSendHttpRequest(const service::SendHttpRequestParam& param, const SendCallback& callback);
  void CallbackSendHttpRequest(base::core::IAsynCallbackParam* param);
  void InvokeReceivedHttpMsgCb(base::core::IAsynCallbackParam* param);

 private:
  CallbackSlot<const std::string&, const std::string&, uint64_t> received_cb_;
};

// Registered on service 22 after each login; forwards to the manager.
void PassThroughProxyCallback(base::core::IAsynCallbackParam* param);

}  // namespace yub

#endif  // YUB_LIB_PASS_THROUGH_PROXY_PASS_THROUGH_PROXY_MANAGER_H_

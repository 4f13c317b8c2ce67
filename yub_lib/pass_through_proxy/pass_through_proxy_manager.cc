/*
 * Sends HTTP requests through the proxy service and brings replies and pushed messages back to the
 * host's callbacks. A request is checked on the caller's thread, posted to the core thread and
 * checked again there before it reaches the service. The host's callback travels with the request
 * and comes back inside the reply, so the manager keeps no table of pending requests.
 */
#include "yub_lib/pass_through_proxy/pass_through_proxy_manager.h"

#include <utility>

#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "extension/thread/thread_manager.h"
#include "yub_lib/api/yub_res_code.h"
#include "yub_service/service/srvproxy/srvproxy_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

namespace {

service::ISrvProxyService* ProxyService() {
  return base::core::ServiceOf<service::ISrvProxyService>(service::IYubCore_Get());
}

void Answer(const PassThroughProxyManager::SendCallback& callback, int code) {
  if (callback)
    callback(code, std::string(), std::string(), std::string());
}

}  // namespace

void PassThroughProxyManager::InvokeSendHttpRequest(const service::SendHttpRequestParam& param,
                                                    const SendCallback& callback) {
  // Without a host the server has nowhere to send it.
  if (param.host.empty()) {
    Answer(callback, kResParameterError);
    return;
  }
  // This check only gives an early answer: the pointer is not kept, because a logout may come
  // before the task runs, and DoSendHttpRequest looks the service up again.
  if (!ProxyService()) {
    Answer(callback, kResNotLogined);
    return;
  }
  // The lambda copies param and callback, since the caller's references may be gone by the time
  // the task runs.
  nbase::ThreadManager::PostTask(
      service::kThreadCore,
      ToWeakCallback([this, param, callback] { DoSendHttpRequest(param, callback); }), FROM_HERE);
}

void PassThroughProxyManager::DoSendHttpRequest(const service::SendHttpRequestParam& param,
                                                const SendCallback& callback) {
  DCHECK_ON_THREAD(service::kThreadCore);
  service::ISrvProxyService* proxy = ProxyService();
  if (!proxy) {
    YLOG_ERR("[PassThroughProxyManager] Failed to get pass through proxy service.");
    Answer(callback, kResNotLogined);
    return;
  }
  proxy->Invoke_SendHttpRequest(
      param,
      ToWeakCallback([this](base::core::IAsynCallbackParam* reply) { CallbackSendHttpRequest(reply); }),
      callback);
}

void PassThroughProxyManager::CallbackSendHttpRequest(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  // A parameter of another type gives null here and is dropped without an answer to the host.
  auto* reply = dynamic_cast<service::SendHttpResponseParam*>(param);
  if (!reply)
    return;
  if (!reply->send_callback) {
    YLOG_APP("[PassThroughProxyManager] Pass throught proxy user callback is null, result code = {0}")
        << reply->res_code;
    return;
  }
  reply->send_callback(reply->res_code, reply->header, reply->body, std::string());
}

void PassThroughProxyManager::InvokeReceivedHttpMsgCb(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* message = dynamic_cast<service::HttpReceivedMsgResponseParam*>(param);
  if (!message)
    return;
  // With no callback registered the message is only logged; it is not kept for a later
  // registration.
  if (!received_cb_.Run(message->sender_account, message->body, message->number)) {
    YLOG_PRO("[PassThroughProxyManager] Received http msg but callback is null, from account ID: {0}")
        << message->sender_account;
  }
}

void PassThroughProxyCallback(base::core::IAsynCallbackParam* param) {
  PassThroughProxyManager::GetInstance()->InvokeReceivedHttpMsgCb(param);
}

}  // namespace yub

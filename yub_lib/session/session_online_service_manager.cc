/*
 * Carries session-list requests to the core thread and change notices back to the host. Each
 * request hands OnCoreThread two functions: one calls the service, the other answers with a
 * not-logged-in code. The service is looked up when the task runs, not when the request is made,
 * so the one present at that moment serves it. Notices take a separate road: InitServiceCallbacks
 * attaches a forwarder, which runs whatever function session_changed_ holds. That attachment needs
 * an existing service and does nothing without one.
 */
#include "yub_lib/session/session_online_service_manager.h"

#include "core/core/result_code.h"
#include "core/core/service_of.h"
#include "extension/thread/thread_manager.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

namespace {

// May return null, so callers test the result before use.
service::ISessionOnlineService* OnlineService() {
  return base::core::ServiceOf<service::ISessionOnlineService>(service::IYubCore_Get());
}

constexpr int32_t kNotLoggedIn = base::core::ResultNotLoggedIn;

}  // namespace

void SessionOnLineServiceManager::InitServiceCallbacks() {
  service::ISessionOnlineService* online = OnlineService();
  if (!online)
    return;
  // The forwarder reads the slot on each notice, so a host function set later takes effect without
  // attaching again.
  online->AttachSessionChanged(ToWeakCallback([this](const service::SessionOnLineInfo& info) {
    session_changed_.Run(info);
  }));
}

void SessionOnLineServiceManager::SetSessionChangedCallback(service::SessionChangedCallback callback) {
  session_changed_.Set(std::move(callback));
}

// Both functions are taken by value because the task outlives this call.
void SessionOnLineServiceManager::OnCoreThread(std::function<void(service::ISessionOnlineService*)> work,
                                               std::function<void()> missing) {
  auto task = [work, missing] {
    if (service::ISessionOnlineService* online = OnlineService())
      work(online);
    else
      missing();
  };
  // `missing` was copied into the task, so this copy is still usable when the post is refused. It
  // then runs at once on the calling thread, before the Invoke method returns.
  if (!nbase::ThreadManager::PostTask(service::kThreadCore, ToWeakCallback(task)))
    missing();
}

void SessionOnLineServiceManager::InvokeGetSessionList(const service::QuerySessionOnLineListRequestParam& param,
                                                       const service::GetSessionListCallback& callback) {
  OnCoreThread([param, callback](service::ISessionOnlineService* online) { online->Invoke_GetSessionList(param, callback); },
               [callback] {
                 // Only the code is set; the rest of the answer keeps its defaults.
                 service::QuerySessionOnLineListResponseParam answer;
                 answer.res_code = kNotLoggedIn;
                 if (callback)
                   callback(answer);
               });
}

void SessionOnLineServiceManager::InvokeGetSession(const service::QuerySessionOnLineRequestParam& param,
                                                   const service::GetSessionCallback& callback) {
  OnCoreThread([param, callback](service::ISessionOnlineService* online) { online->Invoke_GetSession(param, callback); },
               [callback] {
                 service::QuerySessionOnLineResponseParam answer;
                 answer.res_code = kNotLoggedIn;
                 if (callback)
                   callback(answer);
               });
}

void SessionOnLineServiceManager::InvokeUpdateSession(const service::UpdateSessionOnLineRequestParam& param,
                                                      const service::UpdateSessionCallback& callback) {
  OnCoreThread([param, callback](service::ISessionOnlineService* online) { online->Invoke_UpdateSession(param, callback); },
               [callback] {
                 if (callback)
                   callback(service::UpdateSessionOnLineResponseParam{kNotLoggedIn});
               });
}

void SessionOnLineServiceManager::InvokeDeleteSession(const service::DeleteSessionOnLineRequestParam& param,
                                                      const service::UpdateSessionCallback& callback) {
  // A deletion answers through the same callback and response types as an update.
  OnCoreThread([param, callback](service::ISessionOnlineService* online) { online->Invoke_DeleteSession(param, callback); },
               [callback] {
                 if (callback)
                   callback(service::UpdateSessionOnLineResponseParam{kNotLoggedIn});
               });
}

}  // namespace yub

// The manager of the server-side session list: moves each request to the
// core thread and hands it to service 43606; results and change notices come
// back on the core thread (2). Any thread may call it.
#ifndef YUB_LIB_SESSION_SESSION_ONLINE_SERVICE_MANAGER_H_
#define YUB_LIB_SESSION_SESSION_ONLINE_SERVICE_MANAGER_H_

#include "extension/callback/weak_callback.h"
#include "extension/memory/singleton.h"
#include "yub_service/callback_slot.h"
#include "yub_service/service/session_online_service/session_online_service_interface.h"

namespace yub {

class SessionOnLineServiceManager : public nbase::SupportWeakCallback,
                                    public nbase::Singleton<SessionOnLineServiceManager, true> {
 public:
  SessionOnLineServiceManager() = default;
  ~SessionOnLineServiceManager() override = default;

  // Attaches the change forwarder to the service of the current login.
  void InitServiceCallbacks();
  // The host's change function; it may be replaced while notices arrive.
  void SetSessionChangedCallback(service::SessionChangedCallback callback);

  void InvokeGetSessionList(const service::QuerySessionOnLineListRequestParam& param,
                            const service::GetSessionListCallback& callback);
  void InvokeGetSession(const service::QuerySessionOnLineRequestParam& param,
                        const service::GetSessionCallback& callback);
  void InvokeUpdateSession(const service::UpdateSessionOnLineRequestParam& param,
                           const service::UpdateSessionCallback& callback);
  void InvokeDeleteSession(const service::DeleteSessionOnLineRequestParam& param,
                           const service::UpdateSessionCallback& callback);

 private:
  // Runs `work` on the core thread with the service; `missing` answers when
  // there is no service (not logged in) or no core thread.
  void OnCoreThread(std::function<void(service::ISessionOnlineService*)> work, std::function<void()> missing);

  CallbackSlot<const service::SessionOnLineInfo&> session_changed_;
};

}  // namespace yub

#endif  // YUB_LIB_SESSION_SESSION_ONLINE_SERVICE_MANAGER_H_

// The server-side session list (local id 43606). Its requests travel as
// commands 19 to 22 of the talk service's id (7) and its change notice as
// command 121; the talk service hands their answers and pushes on here.
// Invoke methods and AttachSessionChanged may be called from any thread;
// requests, answers, notices and callbacks run on the core thread (2).
#ifndef YUB_SERVICE_SERVICE_SESSION_ONLINE_SERVICE_SESSION_ONLINE_SERVICE_H_
#define YUB_SERVICE_SERVICE_SESSION_ONLINE_SERVICE_SESSION_ONLINE_SERVICE_H_

#include <memory>
#include <mutex>

#include "extension/callback/weak_callback.h"
#include "yub_service/service/session_online_service/session_online_service_interface.h"

namespace nbase {
class Marshallable;
}

namespace yub {
namespace service {

class SessionOnlineService : public ISessionOnlineService, public nbase::SupportWeakCallback {
 public:
  SessionOnlineService() = default;
  ~SessionOnlineService() override = default;

  void Release() override { delete this; }
  bool OnLoad() override { return true; }
  void OnUnLoad() override {}
  int OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) override;
  bool OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                        const base::core::CoreCallback& callback) override;

  void Invoke_GetSessionList(const QuerySessionOnLineListRequestParam& param,
                             const GetSessionListCallback& callback) override;
  void Invoke_GetSession(const QuerySessionOnLineRequestParam& param, const GetSessionCallback& callback) override;
  void Invoke_UpdateSession(const UpdateSessionOnLineRequestParam& param,
                            const UpdateSessionCallback& callback) override;
  void Invoke_DeleteSession(const DeleteSessionOnLineRequestParam& param,
                            const UpdateSessionCallback& callback) override;
  void AttachSessionChanged(const SessionChangedCallback& callback) override;

  // Sends a frame of `service_id` and `command_id` with the body; the answer
  // comes back to the service registered under that id.
  static void SendNativeWaitEablePacket(int service_id, int command_id, const nbase::Marshallable& body,
                                        const base::core::CoreCallback& callback, int timeout);

 private:
  // Posts `send` to the core thread; without a core thread or a talk service
  // to carry the answer, `refuse` answers at once with 20001.
  void PostRequest(std::function<void()> send, std::function<void()> refuse);

  void OnWaitPacket_GetSessionList(base::core::LinkFrame& frame, const nbase::Unpack& body,
                                   const base::core::CoreCallback& callback);
  void OnWaitPacket_GetSession(base::core::LinkFrame& frame, const nbase::Unpack& body,
                               const base::core::CoreCallback& callback);
  void OnWaitPacket_UpdateSession(base::core::LinkFrame& frame, const base::core::CoreCallback& callback);
  void OnPacket_SessionOnlineUpdate(base::core::LinkFrame& frame, const nbase::Unpack& body);

  std::mutex changed_lock_;
  std::shared_ptr<const SessionChangedCallback> changed_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_SESSION_ONLINE_SERVICE_SESSION_ONLINE_SERVICE_H_

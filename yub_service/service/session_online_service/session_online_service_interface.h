// What the server-side session list manager may ask of its service.
#ifndef YUB_SERVICE_SERVICE_SESSION_ONLINE_SERVICE_SESSION_ONLINE_SERVICE_INTERFACE_H_
#define YUB_SERVICE_SERVICE_SESSION_ONLINE_SERVICE_SESSION_ONLINE_SERVICE_INTERFACE_H_

#include <functional>

#include "core/core/service.h"
#include "core/core/service_id.h"
#include "yub_service/service/session_online_service/session_online_def.h"

namespace yub {
namespace service {

using GetSessionListCallback = std::function<void(const QuerySessionOnLineListResponseParam&)>;
using GetSessionCallback = std::function<void(const QuerySessionOnLineResponseParam&)>;
using UpdateSessionCallback = std::function<void(const UpdateSessionOnLineResponseParam&)>;
using SessionChangedCallback = std::function<void(const SessionOnLineInfo&)>;

// Each Invoke returns at once; its callback runs once on the core thread.
class ISessionOnlineService : public base::core::IService {
 public:
  static constexpr unsigned short kServiceId = base::core::SVID_YUB_SESSION_ONLINE;
  ISessionOnlineService() : base::core::IService(base::core::SVID_YUB_SESSION_ONLINE) {}

  virtual void Invoke_GetSessionList(const QuerySessionOnLineListRequestParam& param,
                                     const GetSessionListCallback& callback) = 0;
  virtual void Invoke_GetSession(const QuerySessionOnLineRequestParam& param, const GetSessionCallback& callback) = 0;
  virtual void Invoke_UpdateSession(const UpdateSessionOnLineRequestParam& param,
                                    const UpdateSessionCallback& callback) = 0;
  virtual void Invoke_DeleteSession(const DeleteSessionOnLineRequestParam& param,
                                    const UpdateSessionCallback& callback) = 0;
  virtual void AttachSessionChanged(const SessionChangedCallback& callback) = 0;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_SESSION_ONLINE_SERVICE_SESSION_ONLINE_SERVICE_INTERFACE_H_

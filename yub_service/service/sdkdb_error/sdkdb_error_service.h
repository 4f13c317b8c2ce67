#ifndef YUB_SERVICE_SERVICE_SDKDB_ERROR_SDKDB_ERROR_SERVICE_H_
#define YUB_SERVICE_SERVICE_SDKDB_ERROR_SDKDB_ERROR_SERVICE_H_

#include <functional>
#include <memory>
#include <string>

#include "core/core/service.h"
#include "extension/callback/weak_callback.h"
#include "yub_service/callback_slot.h"

namespace yub {
namespace service {

// One failure of a per-user database.
struct SDKDBErrorInfo {
  std::string db_name;
  std::string operation;
  int error_code = 0;
  std::string error_description;
  std::string error_attach;
};

// Local service of core 0 (never on the wire) that carries database failures
// from the database threads to the host's database-error callback, which it
// calls on the core thread. A failure with no callback attached is dropped.
class SDKDBErrorService : public base::core::IService, public nbase::SupportWeakCallback {
 public:
  using ErrorCallback = std::function<void(std::shared_ptr<SDKDBErrorInfo>)>;

  SDKDBErrorService();
  ~SDKDBErrorService() override;

  void Release() override;

  // Replaces the attached callback; an empty one detaches. Any thread.
  void AttachDBError(ErrorCallback callback);
  // Any thread; posts the record to the core thread.
  void Invoke_NotifyError(std::shared_ptr<SDKDBErrorInfo> info);

 private:
  CallbackSlot<std::shared_ptr<SDKDBErrorInfo>> callback_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_SDKDB_ERROR_SDKDB_ERROR_SERVICE_H_

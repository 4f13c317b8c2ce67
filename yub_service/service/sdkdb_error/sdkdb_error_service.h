#ifndef YUB_SERVICE_SERVICE_SDKDB_ERROR_SDKDB_ERROR_SERVICE_H_
#define YUB_SERVICE_SERVICE_SDKDB_ERROR_SDKDB_ERROR_SERVICE_H_

#include <functional>
#include <memory>
#include <string>

#include "core/core/service.h"
#include "core/core/service_id.h"
#include "extension/callback/weak_callback.h"
#include "yub_service/callback_slot.h"

namespace yub {
namespace service {

// One failure of a per-user database; always held by shared pointer and not
// changed after construction.
class SDKDBErrorInfo : public std::enable_shared_from_this<SDKDBErrorInfo> {
 public:
  // The kind of statement that failed.
  enum DBOperation : int {
    kInsert = 1,
    kUpdate = 4,
    kSave = 5,  // insert or replace; also a failed read of one user's card
    kDelete = 8,
  };
  using ToStringFunction = std::function<std::string(const std::shared_ptr<SDKDBErrorInfo>&)>;

  SDKDBErrorInfo(std::string db_name_in, int error_code_in, int operation_in, std::string error_attach_in)
      : db_name(std::move(db_name_in)),
        error_code(error_code_in),
        operation(operation_in),
        error_attach(std::move(error_attach_in)) {}

  // The record's text: empty until a formatter is installed (the
  // database-error manager installs its JSON form).
  std::string ToString();
  // Replaces the process-wide formatter. Any thread.
  static void SetToString(ToStringFunction function);

  const std::string db_name;
  const int error_code;
  const int operation;
  const std::string error_description;  // empty: the text form describes the code
  const std::string error_attach;       // JSON naming the failed position
};

// The database-error service's interface (local service 43605, never on the
// wire).
class ISDKDBErrorService : public base::core::IService {
 public:
  static constexpr unsigned short kServiceId = base::core::SVID_YUB_SDKDB_ERROR;
  using ErrorCallback = std::function<void(std::shared_ptr<SDKDBErrorInfo>)>;

  ISDKDBErrorService();

  // Replaces the attached callback; an empty one detaches. Any thread.
  virtual void AttachDBError(ErrorCallback callback) = 0;
  // Any thread; the callback gets the record on the core thread.
  virtual void Invoke_NotifyError(std::shared_ptr<SDKDBErrorInfo> info) = 0;
  // Core thread.
  virtual void Remote_NotifyError(std::shared_ptr<SDKDBErrorInfo> info) = 0;

  // Hands a record to core 0's database-error service; dropped without core 0
  // or without that service. Any thread.
  static void NotifyError(std::shared_ptr<SDKDBErrorInfo> info);
};

// Carries database failures from the database threads to the host's
// database-error callback, which it calls on the core thread. A failure with
// no callback attached is dropped.
class SDKDBErrorService : public ISDKDBErrorService, public nbase::SupportWeakCallback {
 public:
  SDKDBErrorService();
  ~SDKDBErrorService() override;

  void Release() override;
  void AttachDBError(ErrorCallback callback) override;
  void Invoke_NotifyError(std::shared_ptr<SDKDBErrorInfo> info) override;
  void Remote_NotifyError(std::shared_ptr<SDKDBErrorInfo> info) override;

 private:
  CallbackSlot<std::shared_ptr<SDKDBErrorInfo>> callback_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_SDKDB_ERROR_SDKDB_ERROR_SERVICE_H_

#ifndef YUB_LIB_MISC_SDKDB_ERROR_MANAGER_H_
#define YUB_LIB_MISC_SDKDB_ERROR_MANAGER_H_

#include <functional>
#include <memory>
#include <string>

#include "yub_service/service/sdkdb_error/sdkdb_error_service.h"

namespace yub {

// Hands the host's database-error callback to the database-error service of
// core 0, which calls it on the core thread. Stateless; any thread.
class SDKDBErrorManager {
 public:
  using ErrorCallback = service::SDKDBErrorService::ErrorCallback;

  // Nothing is attached while there is no core 0 (before initialisation,
  // after clean-up); a logout's new service starts without a callback.
  static bool AttachDBError(ErrorCallback callback);
  // The same for a receiver of the formatted record (FormatError); a null
  // record reaches nobody. An empty `report` detaches.
  static bool AttachDBErrorReport(std::function<void(std::string)> report);
  // Styled JSON with "db_name", "operation", "error_code",
  // "error_description" and "error_attach".
  static std::string FormatError(const service::SDKDBErrorInfo& info);
};

}  // namespace yub

#endif  // YUB_LIB_MISC_SDKDB_ERROR_MANAGER_H_

#ifndef YUB_LIB_MISC_SDKDB_ERROR_MANAGER_H_
#define YUB_LIB_MISC_SDKDB_ERROR_MANAGER_H_

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "extension/memory/singleton.h"
#include "yub_service/service/sdkdb_error/sdkdb_error_service.h"

namespace yub {

// Gives database-error records their JSON text and hands the host's callback
// to the database-error service of core 0, which calls it on the core thread.
// No state of its own; any thread.
class SDKDBErrorManager : public nbase::Singleton<SDKDBErrorManager, true> {
 public:
  using ErrorCallback = service::ISDKDBErrorService::ErrorCallback;

  // Installs FormatError as every record's text form.
  SDKDBErrorManager();
  ~SDKDBErrorManager() override;

  // Replaces the service's callback; false (nothing attached) without core 0
  // or its service. A logout's new service starts without a callback.
  bool AttachDBError(ErrorCallback callback);
  // The same for a receiver of each record's text; empty detaches.
  bool AttachDBErrorReport(std::function<void(std::string)> report);

  // Styled JSON: "db_name", "operation", "error_code", "error_description"
  // (the code's description, empty for a code without one) and
  // "error_attach" (the attach text as a string).
  static std::string FormatError(const service::SDKDBErrorInfo& info);
  // SQLite's primary result codes and their descriptions.
  static const std::map<int, std::string>& sql_error_description_();
};

}  // namespace yub

#endif  // YUB_LIB_MISC_SDKDB_ERROR_MANAGER_H_

#include "yub_lib/misc/sdkdb_error_manager.h"

#include <json/value.h>

#include "core/core/service_id.h"
#include "extension/json/json_writer.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

bool SDKDBErrorManager::AttachDBError(ErrorCallback callback) {
  auto* error_service = dynamic_cast<service::SDKDBErrorService*>(
      service::GetServiceFromCore(base::core::SVID_YUB_SDKDB_ERROR));
  if (!error_service)
    return false;
  error_service->AttachDBError(std::move(callback));
  return true;
}

bool SDKDBErrorManager::AttachDBErrorReport(std::function<void(std::string)> report) {
  if (!report)
    return AttachDBError(nullptr);
  return AttachDBError([report = std::move(report)](std::shared_ptr<service::SDKDBErrorInfo> info) {
    if (info)
      report(FormatError(*info));
  });
}

std::string SDKDBErrorManager::FormatError(const service::SDKDBErrorInfo& info) {
  Json::Value value(Json::objectValue);
  value["db_name"] = info.db_name;
  value["operation"] = info.operation;
  value["error_code"] = info.error_code;
  value["error_description"] = info.error_description;
  value["error_attach"] = info.error_attach;
  return base::extension::WriteStyledJson(value);
}

}  // namespace yub

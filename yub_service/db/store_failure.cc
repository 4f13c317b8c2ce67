#include "yub_service/db/store_failure.h"

#include <memory>
#include <utility>

#include "core/core/service_id.h"
#include "extension/json/json_writer.h"
#include "yub_service/callback_slot.h"
#include "yub_service/service/sdkdb_error/sdkdb_error_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

namespace {

CallbackSlot<>& StoreFullReporter() {
  static CallbackSlot<> slot;
  return slot;
}

}  // namespace

void ReportStoreError(const std::string& db_name, int code, StoreOperation operation, const Json::Value& attach) {
  auto* error_service =
      dynamic_cast<SDKDBErrorService*>(GetServiceFromCore(base::core::SVID_YUB_SDKDB_ERROR));
  if (!error_service)
    return;
  auto info = std::make_shared<SDKDBErrorInfo>();
  info->db_name = db_name;
  info->error_code = code;
  info->operation = std::to_string(static_cast<int>(operation));
  info->error_attach = base::extension::WriteCompactJson(attach);
  error_service->Invoke_NotifyError(std::move(info));
}

Json::Value StoreFailurePosition(const char* position, const char* id_key, const std::string& id) {
  Json::Value attach(Json::objectValue);
  attach["position"] = position;
  if (id_key)
    attach[id_key] = id;
  return attach;
}

void ReportStoreFull(int code) {
  if (code == kSQLiteFull)
    StoreFullReporter().Run();
}

void SetStoreFullReporter(std::function<void()> reporter) { StoreFullReporter().Set(std::move(reporter)); }

}  // namespace service
}  // namespace yub

/*
 * Passes store failures on: error details go to the database-error service, and a full disk or
 * database calls one process-wide reporter that can be replaced at run time.
 */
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
  // Never destroyed: the library's threads may read it through the process's exit.
  static CallbackSlot<>& slot = *new CallbackSlot<>;
  return slot;
}

}  // namespace

void ReportStoreError(const std::string& db_name, int code, StoreOperation operation, const Json::Value& attach) {
  ISDKDBErrorService::NotifyError(
      std::make_shared<SDKDBErrorInfo>(db_name, code, operation, base::extension::WriteCompactJson(attach)));
}

// For example, ("insert", "id", "42") gives {"position": "insert", "id": "42"}; with a null id_key
// the id is ignored.
Json::Value StoreFailurePosition(const char* position, const char* id_key, const std::string& id) {
  Json::Value attach(Json::objectValue);
  attach["position"] = position;
  if (id_key)
    attach[id_key] = id;
  return attach;
}

// Callers may pass any statement's result unchecked, 0 included, as only 13 reaches the reporter.
void ReportStoreFull(int code) {
  if (code == kSQLiteFull)
    StoreFullReporter().Run();
}

void SetStoreFullReporter(std::function<void()> reporter) { StoreFullReporter().Set(std::move(reporter)); }

}  // namespace service
}  // namespace yub

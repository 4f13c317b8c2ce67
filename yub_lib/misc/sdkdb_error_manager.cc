/*
 * Turns database-error records into JSON text and passes a host's callback to the database-error
 * service. Constructing the manager installs the formatter behind each record's ToString, and the
 * text receiver gets its string through that. Both attach calls end in the same service call, so a
 * text receiver and a record callback replace one another.
 */
#include "yub_lib/misc/sdkdb_error_manager.h"

#include <json/value.h>

#include "core/core/held_service.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "extension/json/json_writer.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

const std::map<int, std::string>& SDKDBErrorManager::sql_error_description_() {
  // Never destroyed: the library's threads may read it through the process's exit.
  static const std::map<int, std::string>& descriptions = *new std::map<int, std::string>{
      {1, "SQL error or missing database"},
      {2, "Internal logic error in SQLite"},
      {3, "Access permission denied"},
      {4, "Callback routine requested an abort"},
      {5, "The database file is locked"},
      {6, "A table in the database is locked"},
      {7, "A malloc() failed"},
      {8, "Attempt to write a readonly database"},
      {9, "Operation terminated by sqlite3_interrupt()"},
      {10, "Some kind of disk I/O error occurred"},
      {11, "The database disk image is malformed"},
      {12, "Unknown opcode in sqlite3_file_control()"},
      {13, "Insertion failed because database is full"},
      {14, "Unable to open the database file"},
      {15, "Database lock protocol error"},
      {16, "Database is empty"},
      {17, "The database schema changed"},
      {18, "String or BLOB exceeds size limit"},
      {19, "Abort due to constraint violation"},
      {20, "Data type mismatch"},
      {21, "Library used incorrectly"},
      {22, "Uses OS features not supported on host"},
      {23, "Authorization denied"},
      {24, "Auxiliary database format error"},
      {25, "2nd parameter to sqlite3_bind out of range"},
      {26, "File opened that is not a database file"},
      {27, "Notifications from sqlite3_log()"},
      {28, "Warnings from sqlite3_log()"},
      {100, "sqlite3_step() has another row ready"},
      {101, "sqlite3_step() has finished executing"},
  };
  return descriptions;
}

SDKDBErrorManager::SDKDBErrorManager() {
  // The lambda captures nothing, so the installed formatter does not depend on this object's
  // lifetime. A null record gives empty text instead of being dereferenced.
  service::SDKDBErrorInfo::SetToString(
      [](const std::shared_ptr<service::SDKDBErrorInfo>& info) { return info ? FormatError(*info) : std::string(); });
}

SDKDBErrorManager::~SDKDBErrorManager() = default;

bool SDKDBErrorManager::AttachDBError(ErrorCallback callback) {
  // Held for the whole call, so a logout cannot take the service away between the check and the
  // attach.
  auto error_service = base::core::HoldServiceOf<service::ISDKDBErrorService>(service::IYubCore_Get());
  if (!error_service)
    return false;
  error_service->AttachDBError(std::move(callback));
  return true;
}

bool SDKDBErrorManager::AttachDBErrorReport(std::function<void(std::string)> report) {
  // Passes null on instead of wrapping an empty function, which would throw std::bad_function_call
  // at the first record.
  if (!report)
    return AttachDBError(nullptr);
  return AttachDBError([report = std::move(report)](std::shared_ptr<service::SDKDBErrorInfo> info) {
    if (info)
      report(info->ToString());
  });
}

std::string SDKDBErrorManager::FormatError(const service::SDKDBErrorInfo& info) {
  Json::Value value(Json::objectValue);
  value["db_name"] = info.db_name;
  value["operation"] = info.operation;
  value["error_code"] = info.error_code;
  const auto& descriptions = sql_error_description_();
  // The code is looked up as it stands: 19 finds the constraint text, while an extended code such
  // as 2067 (19 + 8 * 256) finds nothing. The description is then empty and "error_code" still
  // carries the number.
  auto it = descriptions.find(info.error_code);
  value["error_description"] = it == descriptions.end() ? std::string() : it->second;
  value["error_attach"] = info.error_attach;
  return base::extension::WriteStyledJson(value);
}

}  // namespace yub

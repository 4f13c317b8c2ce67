#ifndef YUB_SERVICE_DB_STORE_FAILURE_H_
#define YUB_SERVICE_DB_STORE_FAILURE_H_

#include <functional>
#include <string>

#include <json/value.h>

#include "yub_service/service/sdkdb_error/sdkdb_error_service.h"

namespace yub {
namespace service {

// Kinds of store work a database-error record names.
using StoreOperation = SDKDBErrorInfo::DBOperation;
inline constexpr StoreOperation kStoreOperationInsert = SDKDBErrorInfo::kInsert;
inline constexpr StoreOperation kStoreOperationUpdate = SDKDBErrorInfo::kUpdate;
inline constexpr StoreOperation kStoreOperationWrite = SDKDBErrorInfo::kSave;
inline constexpr StoreOperation kStoreOperationDelete = SDKDBErrorInfo::kDelete;

// SQLite's answer when the disk or the database is full.
inline constexpr int kSQLiteFull = 13;

// Hands a failed store statement to the database-error service of core 0
// (nothing happens without core 0 or that service). `attach` names the
// failed position; it is written as compact JSON. Any thread.
void ReportStoreError(const std::string& db_name, int code, StoreOperation operation, const Json::Value& attach);

// The attach object of a record: {"position": position}, plus {id_key: id}
// when `id_key` is given.
Json::Value StoreFailurePosition(const char* position, const char* id_key = nullptr, const std::string& id = {});

// Calls the storage-full reporter when `code` says the disk or the database
// is full; other codes are ignored. Any thread.
void ReportStoreFull(int code);

// The function a full disk or database is reported to (the misc service's
// exception report, kind 1). Empty switches the report off. Any thread.
void SetStoreFullReporter(std::function<void()> reporter);

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_DB_STORE_FAILURE_H_

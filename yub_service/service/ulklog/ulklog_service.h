// The upload log `ulk.db`: a local service (id 43604) that never sends. One
// row per resumable upload, so an interrupted or stopped upload goes on from
// where the storage service left it. Called on the universal I/O thread (103)
// by the upload-log manager; every operation holds the store's lock.
#ifndef YUB_SERVICE_SERVICE_ULKLOG_ULKLOG_SERVICE_H_
#define YUB_SERVICE_SERVICE_ULKLOG_ULKLOG_SERVICE_H_

#include <cstdint>
#include <list>
#include <set>
#include <string>

#include "core/core/service.h"
#include "core/core/service_id.h"
#include "yub_service/db/biz_service_database.h"
#include "yub_service/store_owning_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

enum UlkLogStatus : int32_t {
  kUlkLogStatusNone = 0,
  kUlkLogStatusUploading = 1,
  kUlkLogStatusFailed = 2,
  kUlkLogStatusCompleted = 3,
  kUlkLogStatusStopped = 4,
};

// One row of the upload log.
struct UlkLog {
  std::string uuid;  // the upload's task id
  int32_t type = 1000;  // 1 an ordinary upload, 0 a document for transcoding
  int32_t status = kUlkLogStatusNone;
  int64_t time = 0;  // ms since the epoch when the upload started
  std::string account;
  // {"ulk_bucket", "ulk_object", "ulk_header_token", "ulk_context"}: where
  // the object goes, its upload token and the context to resume with.
  std::string ulk_info;
  std::string json_exten;  // {"upload_url", "upload_file_path"}
  std::string local_ext;
  std::string backup_ext1;
  std::string backup_ext2;
};

class IUlklogService : public base::core::IService {
 public:
  static constexpr unsigned short kServiceId = base::core::SVID_YUB_ULKLOG;
  IUlklogService() : base::core::IService(base::core::SVID_YUB_ULKLOG) {}

  // Inserts; false when the uuid is stored already (the row stays) or on error.
  [[nodiscard]] virtual bool WriteLog(UlkLog& record) = 0;
  // Rewrites the row of record.uuid; `uuid` only names it in the log.
  [[nodiscard]] virtual bool UpdateLog(const std::string& uuid, UlkLog& record) = 0;
  // Inserts the records in one transaction, skipping stored uuids; false
  // when the batch failed (nothing of it is stored then).
  [[nodiscard]] virtual bool WriteLogs(const std::list<UlkLog>& records) = 0;
  // False (and `record` untouched) when no row has the uuid.
  virtual bool QueryLogByUUID(const std::string& uuid, UlkLog& record) = 0;
  // The stored rows among `uuids`; their number.
  virtual int32_t QueryLogs(const std::set<std::string>& uuids, std::list<UlkLog>& records) = 0;
  // One column of a row; true unless the database failed (an absent uuid is
  // no error). Completing an upload also drops its upload token: a finished
  // upload is never resumed, so the token has no reason to stay on disk.
  [[nodiscard]] virtual bool SetUlklogStatus(const std::string& uuid, UlkLogStatus status) = 0;
  [[nodiscard]] virtual bool SetUlklogUlkInfo(const std::string& uuid, const std::string& text) = 0;
  [[nodiscard]] virtual bool SetUlklogJsonExten(const std::string& uuid, const std::string& text) = 0;
  [[nodiscard]] virtual bool SetUlklogLocalExten(const std::string& uuid, const std::string& text) = 0;
};

class UlklogService : public IUlklogService, public BizServiceDatabase<UlklogService>, public StoreOwningService {
 public:
  static constexpr char kFileName[] = "ulk.db";

  UlklogService();
  ~UlklogService() override;

  void Release() override { delete this; }
  bool OnLoad() override { return OpenStoreOnce(); }
  void OnUnLoad() override { (void)CloseDB(); }
  bool OpenStore() override { return CreateDB(); }
  int64_t StoreThread() const override { return kThreadUniversalIO; }
  bool OnBeforCreateDatabase(PretreatmentConfig& config) override;
  // The upload log has no key of its own.
  std::string GetEncryptKey() override { return std::string(); }

  bool WriteLog(UlkLog& record) override;
  bool UpdateLog(const std::string& uuid, UlkLog& record) override;
  bool WriteLogs(const std::list<UlkLog>& records) override;
  bool QueryLogByUUID(const std::string& uuid, UlkLog& record) override;
  int32_t QueryLogs(const std::set<std::string>& uuids, std::list<UlkLog>& records) override;
  bool SetUlklogStatus(const std::string& uuid, UlkLogStatus status) override;
  bool SetUlklogUlkInfo(const std::string& uuid, const std::string& text) override;
  bool SetUlklogJsonExten(const std::string& uuid, const std::string& text) override;
  bool SetUlklogLocalExten(const std::string& uuid, const std::string& text) override;

  void DoQueryLogCount(uint64_t& count);
  // Removes every row and compacts the file; false when the rows could not
  // be removed.
  [[nodiscard]] bool ClearUlkLog();

 private:
  int InsertRow(const UlkLog& record, bool ignore_stored);
  // Sets `column` (one of the service's own names) of the row of `uuid`.
  bool SetText(const char* column, const std::string& uuid, const std::string& text, const char* error_line);
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_ULKLOG_ULKLOG_SERVICE_H_

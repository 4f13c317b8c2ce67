// The run-time record of one backup run: its state and text, its progress
// and the cancel flag. Written on the data-migration thread (61000); the
// cancel flag is set from any thread, and the state is read from any thread
// under the record's lock.
#ifndef YUB_SERVICE_SERVICE_DATA_MIGRATE_DATA_MIGRATE_RUNTIME_INFO_H_
#define YUB_SERVICE_SERVICE_DATA_MIGRATE_DATA_MIGRATE_RUNTIME_INFO_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "extension/callback/weak_callback.h"
#include "yub_service/service/data_migrate/data_migrate_def.h"

namespace yub {
namespace service {

class DataMigrateRunTimeinfo : public nbase::SupportWeakCallback {
 public:
  explicit DataMigrateRunTimeinfo(std::shared_ptr<DataMigrateInfo> info);
  ~DataMigrateRunTimeinfo() override = default;

  void GetDataMigrateState(DataMigrateState& state, std::string& description) const;
  // A final state is never replaced; a changed state is handed to the
  // attached function.
  void SetDataMigrateState(DataMigrateState state, const std::string& description);
  void AttachStateChange(std::function<void(DataMigrateState)> changed) { state_changed_ = std::move(changed); }
  void SetLogsCount(int64_t count) { logs_count_ = count; }

  bool canceled() const { return canceled_.load(); }
  void SetCanceled(bool canceled) { canceled_.exchange(canceled); }
  float progress() const { return progress_; }

  // Progress of each step.
  void OnCreateTempDBFroExportOver() { Report(0.05f); }
  void AddProcFroExportLogCount(int64_t n) { Report(0.05f + 0.65f * AddProcessed(n)); }
  void OnZipOver() { Report(0.75f); }
  void OnEncryptOver() { Report(0.8f); }
  void OnUploadProgreess(float x) { Report(0.8f + 0.15f * x); }
  void OnSyncSrvOver() { Report(0.98f); }
  void OnSyncFromSrvOver() { Report(0.02f); }
  void OnDownloadProgreess(float x) { Report(0.02f + 0.15f * x); }
  void OnDecryptOver() { Report(0.22f); }
  void OnUnZipOver() { Report(0.2f); }
  void OnCreateTempDBFroImportOver() { Report(0.25f); }
  void AddProcFroImportLogCount(int64_t n) { Report(0.25f + 0.5f * AddProcessed(n)); }
  void OnImportToLocalDBProgreess(float x) { Report(0.8f + 0.15f * x); }

  // Hands the final state to the run's completion callback.
  void OnComplete();

 private:
  // The share processed so far; 0 while no count is known.
  float AddProcessed(int64_t n);
  void Report(float progress);

  std::shared_ptr<DataMigrateInfo> info_;
  int64_t logs_count_ = 0;
  int64_t processed_count_ = 0;
  mutable std::mutex state_lock_;
  DataMigrateState state_ = kDataMigrateStateNone;
  std::string description_;
  float progress_ = 0;
  std::function<void(DataMigrateState)> state_changed_;
  std::atomic<bool> canceled_{false};
};

// True for the final states 5 to 18.
bool IsDataMigrateFinalState(int32_t state);

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_DATA_MIGRATE_DATA_MIGRATE_RUNTIME_INFO_H_

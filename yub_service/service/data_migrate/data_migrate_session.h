// One backup run: its run-time record and the cell that does its steps.
// Init and Cancel run on the caller's thread under the service's lock;
// everything else on the data-migration thread (61000).
#ifndef YUB_SERVICE_SERVICE_DATA_MIGRATE_DATA_MIGRATE_SESSION_H_
#define YUB_SERVICE_SERVICE_DATA_MIGRATE_DATA_MIGRATE_SESSION_H_

#include <functional>
#include <memory>
#include <string>

#include "extension/callback/weak_callback.h"
#include "extension/thread/thread_manager.h"
#include "yub_service/service/data_migrate/data_migrate_def.h"
#include "yub_service/service/data_migrate/data_migrate_runtime_info.h"

namespace yub {
namespace service {

// Lets the service hold an export or an import through one pointer. Init comes before Start;
// Cancel may come before or after Start.
class IDataMigrateSession : public nbase::SupportWeakCallback {
 public:
  ~IDataMigrateSession() override = default;
  virtual void Init(std::shared_ptr<IULKOperator> op) = 0;
  virtual void GetSessionStateInfo(DataMigrateState& state, std::string& description) const = 0;
  virtual void Start() = 0;
  virtual void Cancel() = 0;
  virtual void Clear() = 0;
};

// A run over the record type T whose steps the cell type Cell does.
template <typename T, typename Cell>
class DataMigrateSessionBase : public IDataMigrateSession {
 public:
  // The cast gives null when the record is not a T; the run-time record then skips the progress
  // and completion callbacks.
  explicit DataMigrateSessionBase(const std::shared_ptr<DataMigrateInfo>& info)
      : info_(std::dynamic_pointer_cast<T>(info)), runtime_info_(std::make_shared<DataMigrateRunTimeinfo>(info_)) {
    std::weak_ptr<DataMigrateRunTimeinfo> record = runtime_info_;
    set_canceled_ = [record](bool canceled) {
      if (std::shared_ptr<DataMigrateRunTimeinfo> alive = record.lock())
        alive->SetCanceled(canceled);
    };
    // Completion is posted, not called directly, so the SetDataMigrateState call that ended the
    // run returns before the service drops this session. The task's own reference keeps the record
    // alive while that happens.
    runtime_info_->AttachStateChange(ToWeakCallback([this](DataMigrateState state) {
      if (state < kDataMigrateStateCanceled)
        return;
      std::weak_ptr<DataMigrateRunTimeinfo> weak_record = runtime_info_;
      nbase::ThreadManager::PostTask(kThreadDataMigrate, ToWeakCallback([weak_record] {
                                       if (std::shared_ptr<DataMigrateRunTimeinfo> alive = weak_record.lock())
                                         alive->OnComplete();
                                     }));
    }));
  }

  void Init(std::shared_ptr<IULKOperator> op) override {
    ulk_operator_ = std::move(op);
    // Reset here and not in Start, so a cancel arriving before the worker reaches Start is kept.
    set_canceled_(false);
  }
  void GetSessionStateInfo(DataMigrateState& state, std::string& description) const override {
    runtime_info_->GetDataMigrateState(state, description);
  }
  void Start() override {
    // Built here so that the cell is created on the migration thread, with the operator that Init
    // stored.
    data_cell_ = std::make_shared<Cell>(runtime_info_, ulk_operator_, info_);
    data_cell_->DoDataMigrate();
  }
  void Cancel() override {
    // The flag is raised at once, so running work can see it, while the state changes only when
    // the worker reaches the posted task. That task is bound to the record's lifetime, which is
    // why it can hold a plain pointer.
    set_canceled_(true);
    nbase::ThreadManager::PostTask(kThreadDataMigrate, runtime_info_->ToWeakCallback([record = runtime_info_.get()] {
      record->SetDataMigrateState(kDataMigrateStateCanceled, "user canceled");
    }));
  }
  void Clear() override {}

  const std::shared_ptr<DataMigrateRunTimeinfo>& runtime_info() const { return runtime_info_; }

 private:
  // Must stay declared before runtime_info_, whose initializer reads it.
  std::shared_ptr<T> info_;
  std::shared_ptr<IULKOperator> ulk_operator_;
  std::shared_ptr<DataMigrateRunTimeinfo> runtime_info_;
  std::shared_ptr<Cell> data_cell_;
  std::function<void(bool)> set_canceled_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_DATA_MIGRATE_DATA_MIGRATE_SESSION_H_

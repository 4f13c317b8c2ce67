/*
 * Keeps one run's state, text and progress, and passes changes on through callbacks. The state and
 * its text change together under the lock, while callbacks run after it is released. A final state
 * leads the attached function to arrange the later OnComplete call.
 */
#include "yub_service/service/data_migrate/data_migrate_runtime_info.h"

#include "extension/log/log.h"

namespace yub {
namespace service {

bool IsDataMigrateFinalState(int32_t state) {
  return state >= kDataMigrateStateCanceled && state <= kDataMigrateStateNoLogs;
}

DataMigrateRunTimeinfo::DataMigrateRunTimeinfo(std::shared_ptr<DataMigrateInfo> info) : info_(std::move(info)) {}

void DataMigrateRunTimeinfo::GetDataMigrateState(DataMigrateState& state, std::string& description) const {
  std::lock_guard<std::mutex> hold(state_lock_);
  state = state_;
  description = description_;
}

void DataMigrateRunTimeinfo::SetDataMigrateState(DataMigrateState state, const std::string& description) {
  DataMigrateState before;
  {
    std::lock_guard<std::mutex> hold(state_lock_);
    // A cancel that lands after the run has ended stops here, so completion is not announced
    // twice.
    if (state_ > 4)
      return;
    if (state == state_ && description == description_)
      return;
    before = state_;
    state_ = state;
    description_ = description;
  }
  YLOG_APP("data exp / imp op : {0}, state : {1}, des : {2}")
      << static_cast<int32_t>(info_ ? info_->operate : kDataMigrateOperateExport) << static_cast<int32_t>(before)
      << description;
  // Called unlocked, since the function may read the state back and the mutex is not recursive. A
  // new text alone does not reach it.
  if (state != before && state_changed_)
    state_changed_(state);
}

float DataMigrateRunTimeinfo::AddProcessed(int64_t n) {
  // With a count of 1000, adding 500 and then 250 returns 0.5 and then 0.75.
  processed_count_ += n;
  if (logs_count_ <= 0)
    return 0;
  return static_cast<float>(processed_count_) / static_cast<float>(logs_count_);
}

void DataMigrateRunTimeinfo::Report(float progress) {
  progress_ = progress;
  if (info_ && info_->progress_callback)
    info_->progress_callback(info_->operate, progress_);
}

void DataMigrateRunTimeinfo::OnComplete() {
  DataMigrateState state;
  {
    std::lock_guard<std::mutex> hold(state_lock_);
    state = state_;
  }
  if (info_ && info_->complete_callback)
    info_->complete_callback(info_->operate, state);
}

}  // namespace service
}  // namespace yub

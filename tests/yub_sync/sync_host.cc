/*
 * Collects data-sync reports from the C callback, which finds its SyncHost through user_data. Add
 * stores each under the lock and wakes WaitFor, which rescans the whole list, so earlier reports
 * count too.
 */
#include "sync_host.h"

#include <chrono>

#include "yub_sdk/yub_data_sync.h"

namespace sync_test {
namespace {

constexpr auto kGuard = std::chrono::seconds(30);  // against a hang only

void OnReport(int item, int status, const char* data, const void* user_data) {
  static_cast<SyncHost*>(const_cast<void*>(user_data))->Add(item, status, data);
}

}  // namespace

SyncHost::SyncHost() { yub_data_sync_reg_complete_cb(&OnReport, this); }

SyncHost::~SyncHost() { yub_data_sync_reg_complete_cb(nullptr, nullptr); }

void SyncHost::Add(int item, int status, const char* data) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // A null text stays distinguishable from an empty one.
    reports_.push_back(Report{item, status, data ? data : "(null)"});
  }
  changed_.notify_all();
}

std::vector<SyncHost::Report> SyncHost::reports() {
  std::lock_guard<std::mutex> hold(lock_);
  return reports_;
}

bool SyncHost::WaitFor(const std::function<bool(const Report&)>& match) {
  std::unique_lock<std::mutex> hold(lock_);
  // match runs with the lock held, so it must not call back into this object.
  return changed_.wait_for(hold, kGuard, [&] {
    for (const Report& report : reports_)
      if (match(report))
        return true;
    return false;
  });
}

}  // namespace sync_test

/*
 * Keeps the per-session receipt records in a mutex-guarded map filled from the message-log store
 * on first use. Find goes through With, and With through EnsureLoaded, so callers need no load
 * call first; Reset makes the next use read the store again. Changes made in With stay in memory
 * until the caller hands copies to SaveMsglogReceiptTimetag.
 */
#include "yub_lib/talk/talk_receipt_cache.h"

#include "core/core/held_service.h"
#include "core/core/service_of.h"
#include "core/core/yub_core.h"
#include "core/core/yub_core_registry.h"
#include "yub_lib/msglog/msglog_manager.h"
#include "yub_service/service/msglog/msglog_service_interface.h"

namespace yub {

void TalkReceiptCache::Reset() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  records_.clear();
  loaded_ = false;
}

void TalkReceiptCache::EnsureLoaded() {
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (loaded_)
      return;
  }
  // Read without the lock: the store takes its own.
  std::list<service::MsglogReceiptData> rows;
  if (auto store = base::core::HoldServiceOf<service::IMsglogService>(base::core::IYubCore_Get(0)))
    (void)store->QueryMsglogReadData(rows);
  std::lock_guard<std::recursive_mutex> hold(lock_);
  // Checked again because two threads may both have read the rows; the later one must not
  // overwrite records changed since the first finished.
  if (loaded_)
    return;
  for (const service::MsglogReceiptData& row : rows)
    records_[row.session_id] = row;
  loaded_ = true;
}

void TalkReceiptCache::With(const std::function<void(Records&)>& work) {
  EnsureLoaded();
  std::lock_guard<std::recursive_mutex> hold(lock_);
  work(records_);
}

bool TalkReceiptCache::Find(const std::string& session_id, service::MsglogReceiptData* out) {
  bool found = false;
  With([&](Records& records) {
    auto it = records.find(session_id);
    if (it == records.end())
      return;
    *out = it->second;
    found = true;
  });
  return found;
}

void SaveMsglogReceiptTimetag(const std::list<service::MsglogReceiptData>& records) {
  if (records.empty())
    return;
  // The task owns a copy of the records, so the caller's list need not outlive this call.
  MsglogManager::GetInstance()->PostWithService([records](service::IMsglogService* store) {
    if (store)
      (void)store->SaveMsglogReadData(records);
  });
}

}  // namespace yub

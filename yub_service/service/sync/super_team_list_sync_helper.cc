/*
 * Splits a super-team list into requests and sends them one after the other. DoSyncTList queues
 * the batches in request_list_ and posts the first, and each call of OnSyncTListResponce posts the
 * next until the queue is empty. The caller must report every reply, or the queue stops moving.
 */
#include "yub_service/service/sync/super_team_list_sync_helper.h"

#include <string>
#include <utility>
#include <vector>

#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "extension/thread/thread_manager.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {
namespace {

using Entry = std::pair<std::string, uint64_t>;

// Cuts `entries` from the front into batches of at most `size` entries.
void AppendBatches(std::vector<Entry>& entries, size_t size, std::list<TeamSyncMap>& out) {
  // The inner loop also stops at the end of `entries`, so the last batch may be smaller, and an
  // empty list adds no batch.
  for (size_t at = 0; at < entries.size(); at += size) {
    TeamSyncMap batch;
    for (size_t i = at; i < entries.size() && i < at + size; ++i)
      batch.insert(entries[i]);
    out.push_back(std::move(batch));
  }
  entries.clear();
}

}  // namespace

void SuperTListSyncHelper::DoSyncTList(const SuperTeamSyncMap& teams, const SendBatch& send) {
  DCHECK_ON_THREAD(kThreadCore);
  send_ = send;
  std::vector<Entry> large;
  std::vector<Entry> normal;
  for (const auto& team : teams) {
    Entry entry(team.first, team.second.first);
    (team.second.second >= kLargeCapacity ? large : normal).push_back(std::move(entry));
  }
  YLOG_WAR("Sync Service SuperTListSyncHelper large_list size:{0}  normal_list size:{1}")
      << large.size() << normal.size();
  AppendBatches(large, kLargePerBatch, request_list_);
  YLOG_WAR("Sync Service SuperTListSyncHelper request_list size:{0} ") << request_list_.size();
  // Five large and ten normal teams show the steps: the large ones make batches of 4 and 1, which
  // take 2 and 5 normal teams to reach 6, and the last 3 normal teams form a third batch.
  size_t next_normal = 0;
  for (TeamSyncMap& batch : request_list_) {
    while (batch.size() < kBatchSize && next_normal < normal.size())
      batch.insert(normal[next_normal++]);
  }
  normal.erase(normal.begin(), normal.begin() + static_cast<std::ptrdiff_t>(next_normal));
  YLOG_WAR("Sync Service SuperTListSyncHelper request_list size:{0} ") << request_list_.size();
  AppendBatches(normal, kBatchSize, request_list_);
  YLOG_WAR("Sync Service SuperTListSyncHelper request_list size:{0} ") << request_list_.size();
  PostFront();
}

bool SuperTListSyncHelper::OnSyncTListResponce() {
  DCHECK_ON_THREAD(kThreadCore);
  if (request_list_.empty())
    return false;
  YLOG_WAR("Sync Service SuperTListSyncHelper OnSyncTListResponce need next request_list size : {0}")
      << request_list_.size();
  PostFront();
  YLOG_WAR("Sync Service SuperTListSyncHelper OnSyncTListResponce Complete");
  return true;
}

void SuperTListSyncHelper::PostFront() {
  DCHECK_ON_THREAD(kThreadCore);
  if (request_list_.empty() || !send_)
    return;
  // The batch leaves the queue before it is sent, and the task holds its own copies, so a later
  // Clear does not touch it.
  TeamSyncMap batch = std::move(request_list_.front());
  request_list_.pop_front();
  SendBatch send = send_;
  nbase::ThreadManager::PostTask(kThreadCore,
                                 ToWeakCallback([send, batch] { send(batch); }));
}

}  // namespace service
}  // namespace yub

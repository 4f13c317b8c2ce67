/*
 * Turns friend store calls into tasks for the friend thread. An operation captures its arguments
 * in a lambda, Post queues it, and the lambda calls the FriendDB method of the same name and
 * passes the result with the callback to AnswerStoreTask. Opening and closing bypass the queue, so
 * CreateDB has to succeed before posted work can find its tables.
 */
#include "yub_service/service/friend/friend_db_helper.h"

#include <utility>

#include "yub_service/db/store_task.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

namespace {

// Called inside each task as it runs, so no queued lambda holds a store pointer.
FriendDB* Store() { return FriendDB::GetInstance(); }

}  // namespace

FriendDBHelper::FriendDBHelper() = default;
FriendDBHelper::~FriendDBHelper() = default;

bool FriendDBHelper::CreateDB() { return Store()->CreateDB(); }

// Runs at once and not behind queued tasks, so a write that must be stored has to finish before
// this call.
void FriendDBHelper::CloseDB() { (void)Store()->CloseDB(); }

// The one route to the friend thread for all operations, which is what keeps them in posting
// order.
void FriendDBHelper::Post(std::function<void()> task) { PostStoreTask(*this, kThreadFriendIO, std::move(task)); }

bool FriendDBHelper::SaveFriendListSyncTimetag(const std::string& name, uint64_t timetag,
                                               const ResultCallback& callback) {
  // Captured by value because the caller's references may be gone when the task runs. The true
  // below means posted, not saved; the outcome reaches the callback alone.
  Post([name, timetag, callback] { AnswerStoreTask(callback, Store()->SaveFriendListSyncTimetag(name, timetag)); });
  return true;
}

bool FriendDBHelper::GetFriendFlagType(const std::string& accid, const FlagCallback& callback) {
  Post([accid, callback] { AnswerStoreTask(callback, Store()->GetFriendFlagType(accid)); });
  return true;
}

bool FriendDBHelper::GetFriendInfo(const std::string& accid, const RecordCallback& callback) {
  Post([accid, callback] {
    // The record lives in the task, so a callback that needs it later must copy it.
    base::core::Property record;
    const bool found = Store()->GetFriendInfo(accid, record);
    AnswerStoreTask(callback, found, record);
  });
  return true;
}

bool FriendDBHelper::GetFriendInfoList(const RecordsCallback& callback) {
  Post([callback] {
    std::list<base::core::Property> records;
    const uint32_t count = Store()->GetFriendInfoList(records);
    AnswerStoreTask(callback, count, records);
  });
  return true;
}

bool FriendDBHelper::SaveFriendData(const base::core::Property& record, const ResultCallback& callback) {
  Post([record, callback] { AnswerStoreTask(callback, Store()->SaveFriendData(record)); });
  return true;
}

bool FriendDBHelper::SaveFriendsData(const std::list<base::core::Property>& records,
                                     const ResultCallback& callback) {
  if (records.empty())
    return false;
  Post([records, callback] { AnswerStoreTask(callback, Store()->SaveFriendsData(records)); });
  return true;
}

bool FriendDBHelper::DelFriendData(const std::string& accid, const ResultCallback& callback) {
  Post([accid, callback] { AnswerStoreTask(callback, Store()->DelFriendData(accid)); });
  return true;
}

bool FriendDBHelper::DelFriendsData(const std::list<std::string>& accids, const ResultCallback& callback) {
  // Returning before Post also means the callback is not called for an empty list.
  if (accids.empty())
    return false;
  Post([accids, callback] { AnswerStoreTask(callback, Store()->DelFriendsData(accids)); });
  return true;
}

}  // namespace service
}  // namespace yub

/*
 * Reads and changes stored system messages in tasks posted to the message-log thread, and keeps a
 * cached unread count beside them. The asynchronous operations go through PostWithStore, which
 * runs a fallback when the post fails, so that the callback still hears of it. Tasks update
 * unread_count_ before they answer, because the answers read the count from that cache. Received
 * properties become rows in RecordFromProperty, and rows become the host's JSON in
 * BuildQueryResult.
 */
#include "yub_lib/sysmsg/sysmsg_manager.h"

#include <json/value.h>

#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "extension/json/json_writer.h"
#include "extension/log/log.h"
#include "extension/thread/thread_manager.h"
#include "yub_lib/api/yub_res_code.h"
#include "yub_lib/helper/sysmsg_helper.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

namespace {

// Zero is a failure code in the count and status callbacks; in the query callback the same
// position holds the number of rows.
constexpr int32_t kFailed = 0;

}  // namespace

// True means the type is stored. WriteMsgsDBAsync skips a message for which this is false, such as
// one of type 100.
bool SysMsgManager::IsStoredType(int32_t type) {
  return type != 4 && type != 100 && type != 101 && type != 103 && type != service::kSysMsgTypeUnknown;
}

uint32_t SysMsgManager::AddUnreadCount() { return ++unread_count_; }

uint32_t SysMsgManager::DecreaseUnreadCount() {
  uint32_t current = unread_count_.load();
  // A failed exchange reloads current, so the zero test is repeated on the fresh value. A plain
  // decrement at 0 would wrap to 4294967295.
  while (current > 0 && !unread_count_.compare_exchange_weak(current, current - 1)) {
  }
  return unread_count_.load();
}

service::SysMsgLog SysMsgManager::RecordFromProperty(const base::core::Property& msg) {
  service::SysMsgLog log;
  log.msg_time = static_cast<int64_t>(msg.get_uint64(kSysMsgTagTime));
  log.msg_content_type = msg.get_int32(kSysMsgTagType);
  log.to_account = msg.get_string(kSysMsgTagToAccount);
  log.from_account = msg.get_string(kSysMsgTagFromAccount);
  log.msg_body = msg.get_string(kSysMsgTagMsg);
  log.msg_attach = msg.get_string(kSysMsgTagAttach);
  log.uuid = static_cast<int64_t>(msg.get_uint64(kSysMsgTagMsgId));
  log.msg_status = msg.get_int32(kSysMsgTagLogStatus);
  AssembleSysmsgLogSetting(msg, log.msg_param);
  return log;
}

// The content member first appears when a row is appended, so an empty page has count 0 and no
// content at all. The unread_count is the cached total, not the unread rows of this page.
std::string SysMsgManager::BuildQueryResult(const std::vector<service::SysMsgLog>& logs) const {
  Json::Value result(Json::objectValue);
  result["count"] = static_cast<Json::UInt>(logs.size());
  result["unread_count"] = GetUnreadCount();
  for (const service::SysMsgLog& log : logs) {
    Json::Value item(Json::objectValue);
    item["msg_id"] = static_cast<Json::Int64>(log.uuid);
    item["from_account"] = log.from_account;
    item["to_account"] = log.to_account;
    item["msg"] = log.msg_body;
    item["attach"] = log.msg_attach;
    item["msg_type"] = log.msg_content_type;
    item["msg_time"] = static_cast<Json::Int64>(log.msg_time);
    item["log_status"] = log.msg_status;
    result["content"].append(item);
  }
  return base::extension::WriteCompactJson(result);
}

void SysMsgManager::PostWithStore(std::function<void(service::ISysMsgService*)> work, std::function<void()> dropped) {
  // The store is looked up inside the task rather than at the call, so a login or logout in
  // between is taken into account.
  auto task = ToWeakCallback([work] {
    auto* store = base::core::ServiceOf<service::ISysMsgService>(service::IYubCore_Get());
    work(store);
  });
  if (!nbase::ThreadManager::PostTask(service::kThreadMsglogIO, task) && dropped)
    dropped();
}

void SysMsgManager::QueryLogsAsync(uint32_t limit, int64_t /*ignored*/, int64_t time_bound,
                                   const QueryCallback& callback) {
  auto answer = [this, callback](const std::vector<service::SysMsgLog>& logs) {
    if (!callback) {
      YLOG_WAR("Query SysMsglogs Cb Null.");
      return;
    }
    callback(static_cast<int32_t>(logs.size()), BuildQueryResult(logs), std::string());
  };
  PostWithStore(
      [this, limit, time_bound, answer](service::ISysMsgService* store) {
        std::vector<service::SysMsgLog> logs;
        if (store) {
          store->QueryLogs(limit, time_bound, logs);
          // A query without a bound reloads the count, while older pages reuse the cached one. The
          // reload must come before answer, which writes the count into the JSON.
          if (time_bound == 0)
            SetUnreadCount(store->QueryUnreadSysMsgCount());
        }
        answer(logs);
      },
      [answer] { answer({}); });
}

void SysMsgManager::QueryUnreadCounts(const CountCallback& callback) {
  auto answer = [this, callback](int32_t code) {
    if (callback)
      callback(code, GetUnreadCount(), std::string());
  };
  PostWithStore(
      [this, answer](service::ISysMsgService* store) {
        if (store)
          SetUnreadCount(store->QueryUnreadSysMsgCount());
        // Before login (a core without the store) the cached count stands.
        answer(service::IYubCore_Get() ? kResSuccess : kFailed);
      },
      [answer] { answer(kFailed); });
}

void SysMsgManager::WriteMsgDBAsync(const base::core::Property& msg, std::function<void(bool)> stored) {
  WriteMsgsDBAsync({msg}, std::move(stored));
}

void SysMsgManager::WriteMsgsDBAsync(const std::list<base::core::Property>& msgs, std::function<void(bool)> stored) {
  PostWithStore(
      [msgs, stored](service::ISysMsgService* store) {
        // If the store exists and filtering leaves no rows, WriteLogs is skipped and the result is
        // true: a batch of types 4 and 100 alone reports kept.
        std::list<service::SysMsgLog> logs;
        for (const base::core::Property& msg : msgs) {
          if (IsStoredType(msg.get_int32(kSysMsgTagType)))
            logs.push_back(RecordFromProperty(msg));
        }
        // One transaction; a message stored before is left as it is.
        const bool kept = store && (logs.empty() || store->WriteLogs(logs));
        if (stored)
          stored(kept);
      },
      [stored] {
        if (stored)
          stored(false);
      });
}

void SysMsgManager::SetMsglogStatusAsync(int64_t msg_id, int32_t status, const StatusCallback& callback) {
  auto answer = [this, callback, msg_id](int32_t code) {
    if (callback)
      callback(code, msg_id, GetUnreadCount(), std::string());
  };
  PostWithStore(
      [this, msg_id, status, answer](service::ISysMsgService* store) {
        if (!store) {
          answer(kFailed);
          return;
        }
        const uint64_t id = static_cast<uint64_t>(msg_id);
        // Read before the write, since afterwards the old status is gone. With a count of 3,
        // marking an unread message read gives 2, and marking it again leaves 2 because it is no
        // longer unread.
        const bool was_unread = store->IsSysMsgStatus(id, service::kSysMsgStatusNone);
        const bool ok = store->SetSysMsgStatus(id, static_cast<service::SysMsgStatus>(status));
        if (ok && was_unread && status != service::kSysMsgStatusNone)
          DecreaseUnreadCount();
        answer(ok ? kResSuccess : kFailed);
      },
      [answer] { answer(kFailed); });
}

// The call runs only when there is a store. If it returns false the cached count stays as it was
// and is still answered, together with kFailed.
void SysMsgManager::RunBatch(std::function<bool(service::ISysMsgService*)> call, bool refresh,
                             const CountCallback& callback) {
  auto answer = [this, callback](int32_t code) {
    if (callback)
      callback(code, GetUnreadCount(), std::string());
  };
  PostWithStore(
      [this, call, refresh, answer](service::ISysMsgService* store) {
        const bool ok = store && call(store);
        if (ok)
          SetUnreadCount(refresh ? store->QueryUnreadSysMsgCount() : 0);
        answer(ok ? kResSuccess : kFailed);
      },
      [answer] { answer(kFailed); });
}

// Messages of other types keep their status, so the new total has to be asked of the store.
void SysMsgManager::BatchSetMsglogsStatusByTypeAsync(int32_t type, int32_t status, const CountCallback& callback) {
  RunBatch(
      [type, status](service::ISysMsgService* store) {
        return store->SetSysMsgsStatusByType(type, static_cast<service::SysMsgStatus>(status));
      },
      true, callback);
}

void SysMsgManager::BatchDeleteMsglogsByTypeAsync(int32_t type, const CountCallback& callback) {
  RunBatch([type](service::ISysMsgService* store) { return store->DelSysMsgsByType(type); }, true, callback);
}

// Once all messages are read no unread one remains, so the count becomes 0 without a query.
void SysMsgManager::BatchSetMsglogStatusReadAsync(const CountCallback& callback) {
  RunBatch([](service::ISysMsgService* store) { return store->SetAllMessagesStatusRead(); }, false, callback);
}

// An emptied log holds no unread rows, so here too the count becomes 0 without a query.
void SysMsgManager::BatchDeleteMsglogsAsync(const CountCallback& callback) {
  RunBatch([](service::ISysMsgService* store) { return store->ClearMsgLog(); }, false, callback);
}

}  // namespace yub

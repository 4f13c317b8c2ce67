/*
 * Moves user-info reads and writes off the caller's thread. Each public data method copies its
 * arguments into a task and posts it; the matching Do method then runs on the user-info thread,
 * calls the UInfoDB singleton and passes the result to AnswerStoreTask. Opening and closing skip
 * the queue and run directly. Only the single-card save checks whether the store is open, and it
 * may repost itself once.
 */
#include "yub_service/service/user/uinfo_db_helper.h"

#include <atomic>
#include <utility>

#include "extension/log/log.h"
#include "extension/thread/thread_manager.h"
#include "yub_service/db/store_task.h"
#include "yub_service/service/user/user_info_db.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

namespace {

constexpr int64_t kDefaultOpenRetryDelayMs = 100;
// Atomic because the setter and the user-info thread, which reads it in DoSaveUInfo, need not be
// the same thread.
std::atomic<int64_t> g_open_retry_delay_ms{kDefaultOpenRetryDelayMs};

UInfoDB* Store() { return UInfoDB::GetInstance(); }

}  // namespace

UInfoDBHelper::UInfoDBHelper() = default;
UInfoDBHelper::~UInfoDBHelper() = default;

int64_t UInfoDBHelper::open_retry_delay_ms() { return g_open_retry_delay_ms.load(); }

void UInfoDBHelper::SetOpenRetryDelayForTesting(int64_t delay_ms) {
  // A negative delay restores the default: -1 gives 100 ms, while 0 is kept and means no added
  // wait.
  g_open_retry_delay_ms.store(delay_ms < 0 ? kDefaultOpenRetryDelayMs : delay_ms);
}

bool UInfoDBHelper::CreateDB() { return Store()->CreateDB(); }

bool UInfoDBHelper::CloseDB() { return Store()->CloseDB(); }

void UInfoDBHelper::Post(std::function<void()> task) { PostStoreTask(*this, kThreadUInfoIO, std::move(task)); }

bool UInfoDBHelper::SaveUInfo(const base::core::Property& card, const ResultCallback& callback) {
  // Captured by value, because the caller's references may be gone by the time the task runs. The
  // true allows this first attempt to wait for the store.
  Post([this, card, callback] { DoSaveUInfo(card, callback, true); });
  return true;
}

bool UInfoDBHelper::SaveUInfos(const std::list<base::core::Property>& cards, const ResultCallback& callback) {
  Post([this, cards, callback] { DoSaveUInfos(cards, callback); });
  return true;
}

bool UInfoDBHelper::UpdateUInfo(const std::string& accid, const base::core::Property& card,
                                const ResultCallback& callback) {
  Post([this, accid, card, callback] { DoUpdateUInfo(accid, card, callback); });
  return true;
}

bool UInfoDBHelper::SaveUInfoSyncTimetag(const std::string& name, uint64_t timetag, const ResultCallback& callback) {
  Post([this, name, timetag, callback] { DoSaveUInfoSyncTimetag(name, timetag, callback); });
  return true;
}

bool UInfoDBHelper::QueryAllUserInfo(const CardsCallback& callback) {
  Post([this, callback] { DoQueryAllUserInfo(callback); });
  return true;
}

bool UInfoDBHelper::QueryUserInfo(const std::string& accid, const CardCallback& callback) {
  Post([this, accid, callback] { DoQueryUserInfo(accid, callback); });
  return true;
}

bool UInfoDBHelper::QueryUsersInfo(const std::set<std::string>& accids, const CardsCallback& callback) {
  Post([this, accids, callback] { DoQueryUsersInfo(accids, callback); });
  return true;
}

// The first attempt comes with may_wait true and, on a closed store, only schedules a second one.
// That one passes false, so it goes straight to the save and cannot loop, even if the store is
// still closed.
void UInfoDBHelper::DoSaveUInfo(const base::core::Property& card, const ResultCallback& callback, bool may_wait) {
  if (may_wait && !Store()->IsOpen()) {
    YLOG_ERR("do save uinfo befor uinfodb ready,post delayed task.");
    // The weak callback ties the delayed attempt to this helper, so it does not touch the object
    // after its destruction.
    auto retry = ToWeakCallback([this, card, callback] { DoSaveUInfo(card, callback, false); });
    (void)nbase::ThreadManager::PostDelayedTask(kThreadUInfoIO, retry,
                                                base::TimeDelta::FromMilliseconds(open_retry_delay_ms()));
    // No answer is given here; the second attempt reports the result, so the callback is not
    // called twice.
    return;
  }
  AnswerStoreTask(callback, Store()->SaveUInfo(card));
}

// Has no wait for a closed store: the callback gets whatever the store returns at once.
void UInfoDBHelper::DoSaveUInfos(const std::list<base::core::Property>& cards, const ResultCallback& callback) {
  AnswerStoreTask(callback, Store()->SaveUInfos(cards));
}

void UInfoDBHelper::DoUpdateUInfo(const std::string& accid, const base::core::Property& card,
                                  const ResultCallback& callback) {
  AnswerStoreTask(callback, Store()->UpdateUInfo(accid, card));
}

void UInfoDBHelper::DoSaveUInfoSyncTimetag(const std::string& name, uint64_t timetag,
                                           const ResultCallback& callback) {
  AnswerStoreTask(callback, Store()->SaveUInfoSyncTimetag(name, timetag));
}

void UInfoDBHelper::DoQueryAllUserInfo(const CardsCallback& callback) {
  std::list<base::core::Property> cards;
  const uint32_t count = Store()->QueryAllUserInfo(cards);
  // The cards live in this frame, so a callback that needs them after it returns must copy them.
  AnswerStoreTask(callback, count, cards);
}

void UInfoDBHelper::DoQueryUserInfo(const std::string& accid, const CardCallback& callback) {
  base::core::Property card;
  const bool found = Store()->QueryUserInfo(accid, card);
  // The card is handed over even when nothing was found, so a callback has to look at the flag
  // first.
  AnswerStoreTask(callback, found, card);
}

void UInfoDBHelper::DoQueryUsersInfo(const std::set<std::string>& accids, const CardsCallback& callback) {
  std::list<base::core::Property> cards;
  // The count is the store's own return value, passed on beside the list rather than taken from
  // its size.
  const uint32_t count = Store()->QueryUsersInfo(accids, cards);
  AnswerStoreTask(callback, count, cards);
}

}  // namespace service
}  // namespace yub

#ifndef YUB_SERVICE_SERVICE_USER_UINFO_DB_HELPER_H_
#define YUB_SERVICE_SERVICE_USER_UINFO_DB_HELPER_H_

#include <cstdint>
#include <functional>
#include <list>
#include <set>
#include <string>

#include "core/core/property.h"
#include "extension/callback/weak_callback.h"
#include "extension/memory/singleton.h"

namespace yub {
namespace service {

// How the user and friend services write the user-info store without
// blocking the core thread: each data operation is copied into a task on the
// user-info thread (106), runs there against UInfoDB and hands its result to
// the optional callback on that thread (an empty callback: no answer
// wanted). A task posted while thread 106 is not running is dropped, and so
// is one whose helper is gone. CreateDB and CloseDB run on the caller's
// thread (the core thread, when the user service loads and unloads).
class UInfoDBHelper : public nbase::Singleton<UInfoDBHelper, true>, public nbase::SupportWeakCallback {
 public:
  using ResultCallback = std::function<void(bool)>;
  using CardsCallback = std::function<void(uint32_t, const std::list<base::core::Property>&)>;
  using CardCallback = std::function<void(bool, const base::core::Property&)>;

  UInfoDBHelper();
  ~UInfoDBHelper() override;

  bool CreateDB();
  bool CloseDB();

  // Posting operations; each returns true at once.
  // Own-card pushes can come in before the store has opened: a single save
  // that finds the store closed waits once for open_retry_delay_ms() and
  // then saves whatever the store's state.
  bool SaveUInfo(const base::core::Property& card, const ResultCallback& callback);
  bool SaveUInfos(const std::list<base::core::Property>& cards, const ResultCallback& callback);
  bool UpdateUInfo(const std::string& accid, const base::core::Property& card, const ResultCallback& callback);
  bool SaveUInfoSyncTimetag(const std::string& name, uint64_t timetag, const ResultCallback& callback);
  bool QueryAllUserInfo(const CardsCallback& callback);
  // The card is empty when the account has no row.
  bool QueryUserInfo(const std::string& accid, const CardCallback& callback);
  bool QueryUsersInfo(const std::set<std::string>& accids, const CardsCallback& callback);

  // 100 ms unless a test changes it.
  static int64_t open_retry_delay_ms();
  static void SetOpenRetryDelayForTesting(int64_t delay_ms);

 private:
  void DoSaveUInfo(const base::core::Property& card, const ResultCallback& callback, bool may_wait);
  void DoSaveUInfos(const std::list<base::core::Property>& cards, const ResultCallback& callback);
  void DoUpdateUInfo(const std::string& accid, const base::core::Property& card, const ResultCallback& callback);
  void DoSaveUInfoSyncTimetag(const std::string& name, uint64_t timetag, const ResultCallback& callback);
  void DoQueryAllUserInfo(const CardsCallback& callback);
  void DoQueryUserInfo(const std::string& accid, const CardCallback& callback);
  void DoQueryUsersInfo(const std::set<std::string>& accids, const CardsCallback& callback);

  // Posts `task`, bound to this helper, to the user-info thread.
  void Post(std::function<void()> task);
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_USER_UINFO_DB_HELPER_H_

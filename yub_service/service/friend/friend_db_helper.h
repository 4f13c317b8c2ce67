#ifndef YUB_SERVICE_SERVICE_FRIEND_FRIEND_DB_HELPER_H_
#define YUB_SERVICE_SERVICE_FRIEND_FRIEND_DB_HELPER_H_

#include <cstdint>
#include <functional>
#include <list>
#include <string>

#include "core/core/property.h"
#include "extension/callback/weak_callback.h"
#include "extension/memory/singleton.h"
#include "yub_service/service/friend/friend_db.h"

namespace yub {
namespace service {

// How the friend service writes the friend store off the core thread: each
// operation is copied into a task on the friend thread (107), runs there
// against FriendDB in posting order and hands its result to the optional
// callback on that thread. A task posted while thread 107 is not running is
// dropped, and so is one whose helper is gone. CreateDB and CloseDB run on
// the caller's thread (where the friend service loads and unloads).
class FriendDBHelper : public nbase::SupportWeakCallback, public nbase::Singleton<FriendDBHelper, true> {
 public:
  using ResultCallback = std::function<void(bool)>;
  using FlagCallback = std::function<void(FriendFlag)>;
  using RecordCallback = std::function<void(bool, const base::core::Property&)>;
  using RecordsCallback = std::function<void(uint32_t, const std::list<base::core::Property>&)>;

  FriendDBHelper();
  ~FriendDBHelper() override;

  bool CreateDB();
  void CloseDB();

  // Posting operations; true at once, except that the two batch operations
  // answer false, and post nothing, for an empty list.
  bool SaveFriendListSyncTimetag(const std::string& name, uint64_t timetag, const ResultCallback& callback);
  bool GetFriendFlagType(const std::string& accid, const FlagCallback& callback);
  // The record is empty when the account has no row.
  bool GetFriendInfo(const std::string& accid, const RecordCallback& callback);
  bool GetFriendInfoList(const RecordsCallback& callback);
  bool SaveFriendData(const base::core::Property& record, const ResultCallback& callback);
  bool SaveFriendsData(const std::list<base::core::Property>& records, const ResultCallback& callback);
  bool DelFriendData(const std::string& accid, const ResultCallback& callback);
  bool DelFriendsData(const std::list<std::string>& accids, const ResultCallback& callback);

 private:
  void Post(std::function<void()> task);
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_FRIEND_FRIEND_DB_HELPER_H_

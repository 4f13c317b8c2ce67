#ifndef YUB_SERVICE_SERVICE_FRIEND_FRIEND_DB_H_
#define YUB_SERVICE_SERVICE_FRIEND_FRIEND_DB_H_

#include <cstdint>
#include <list>
#include <string>

#include "core/core/property.h"
#include "extension/memory/singleton.h"
#include "yub_service/db/biz_service_database.h"
#include "yub_service/db/property_table.h"
#include "yub_service/db/timetag_table.h"

namespace yub {
namespace service {

// The owner's side of a friend relation (tag 5 of a friend record).
enum FriendFlag : int32_t {
  kFriendFlagNone = 0,
  kFriendFlagNormal = 1,
};

// Where a keyword search over friends looks; the host's query types have the
// same numbers.
enum FriendQueryType : int32_t {
  kFriendQueryByAccid = 1,
  kFriendQueryByAlias = 2,
  // Any other value searches both.
};

// Tags of a friend record (a Property).
enum FriendTag : uint32_t {
  kFriendTagOwner = 2,
  kFriendTagAccid = 4,
  kFriendTagFlag = 5,
  kFriendTagBeFlag = 6,
  kFriendTagSource = 7,
  kFriendTagAlias = 8,
  kFriendTagBits = 9,
  kFriendTagEx = 10,
  kFriendTagCreateTime = 11,
  kFriendTagUpdateTime = 12,
  // A JSON object text whose member "server_ex" is the server's extension.
  kFriendTagLocalEx = 10010,
};

inline constexpr char kFriendListTimetag[] = "friend_list_timetag";

// The logged-in user's friend records and the friend-list sync timetag
// ("friend.db"). Opened and closed through FriendDBHelper when the friend
// service loads and unloads. Every operation runs on the caller's thread
// (the friend thread 107 for writes and the friend manager's queries, the
// core thread and host threads for single reads) and holds the store's lock
// for its whole run.
class FriendDB : public BizServiceDatabaseSingleton<FriendDB>, public nbase::Singleton<FriendDB, true> {
 public:
  static constexpr char kFileName[] = "friend.db";

  FriendDB();
  ~FriendDB() override;

  bool OnBeforCreateDatabase(PretreatmentConfig& config) override;

  // False, with 0, when nothing is stored under the name.
  bool QueryFriendListSyncTimetag(const std::string& name, uint64_t& timetag);
  bool SaveFriendListSyncTimetag(const std::string& name, uint64_t timetag);

  // The stored flag of the account, kFriendFlagNone when it has no row.
  FriendFlag GetFriendFlagType(const std::string& accid);
  // False, with `record` untouched, when the account has no row. Rows whose
  // flag is not 1 are found too.
  bool GetFriendInfo(const std::string& accid, base::core::Property& record);
  // The list queries empty `records` first, answer only friends whose flag
  // is 1, and return how many they put in.
  uint32_t GetFriendInfoList(std::list<base::core::Property>& records);
  // Friends whose account (kFriendQueryByAccid), alias (kFriendQueryByAlias)
  // or either contains `keyword`; letters match without regard to ASCII case.
  uint32_t GetFriendInfoListByKeyword(const std::string& keyword, int32_t query_type,
                                      std::list<base::core::Property>& records);

  // Inserts the record's account (tag 4) when it has no row, and sets the
  // columns of the tags the record carries; other columns keep their values.
  bool SaveFriendData(const base::core::Property& record);
  // The same for every record, in one transaction: all or none are stored.
  bool SaveFriendsData(const std::list<base::core::Property>& records);
  bool DelFriendData(const std::string& accid);
  // One transaction: all or none are deleted.
  bool DelFriendsData(const std::list<std::string>& accids);

 private:
  // Appends a record per row matching `where`, with `texts` bound in order.
  uint32_t QueryFriends(const std::string& where, const std::list<std::string>& texts,
                        std::list<base::core::Property>& records);

  const PropertyTable table_;
  const TimetagTable timetags_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_FRIEND_FRIEND_DB_H_

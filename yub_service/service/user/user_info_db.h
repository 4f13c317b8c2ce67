#ifndef YUB_SERVICE_SERVICE_USER_USER_INFO_DB_H_
#define YUB_SERVICE_SERVICE_USER_USER_INFO_DB_H_

#include <atomic>
#include <cstdint>
#include <list>
#include <set>
#include <string>

#include "core/core/property.h"
#include "extension/memory/singleton.h"
#include "yub_service/db/biz_service_database.h"
#include "yub_service/db/property_table.h"
#include "yub_service/db/timetag_table.h"

namespace yub {
namespace service {

// Where a keyword search over name cards looks.
enum UserQueryType : int32_t {
  kUserQueryByAccid = 1,
  kUserQueryByName = 2,
  // Any other value searches both.
};

// Names of the name-card sync timetags.
inline constexpr char kMyUInfoTimetag[] = "my_uinfo_timetag";
inline constexpr char kFriendUInfoTimetag[] = "friend_uinfo_timetag";

// Tags of a name card (a Property) beyond the numbers used as they stand.
enum UInfoTag : uint32_t {
  kUInfoTagAccid = 1,
  kUInfoTagAppid = 2,
  kUInfoTagName = 3,
  kUInfoTagIcon = 4,
  kUInfoTagSign = 5,
  kUInfoTagGender = 6,
  kUInfoTagEmail = 7,
  kUInfoTagBirth = 8,
  kUInfoTagMobile = 9,
  kUInfoTagEx = 10,
  kUInfoTagUid = 11,
  kUInfoTagCreateTime = 12,
  kUInfoTagUpdateTime = 13,
  kUInfoTagLocalLongEx = 1000,
  kUInfoTagLocalTextEx = 1001,
};

// The logged-in user's store of name cards ("user_info.db"): the own card,
// friends' and other users' cards, and the sync timetags of those cards.
// Opened and closed through UInfoDBHelper when the user service loads and
// unloads. Every data operation runs on the caller's thread (the user-info
// thread 106 for writes, also the core thread for timetag reads) and holds
// the store's lock for its whole run.
class UInfoDB : public BizServiceDatabaseSingleton<UInfoDB>, public nbase::Singleton<UInfoDB, true> {
 public:
  static constexpr char kFileName[] = "user_info.db";

  UInfoDB();
  ~UInfoDB() override;

  bool OnBeforCreateDatabase(PretreatmentConfig& config) override;

  // Inserts the card's account when it has no row, and sets the columns of
  // the tags the card carries; other columns keep what they hold.
  bool SaveUInfo(const base::core::Property& card);
  // The same for every card, in one transaction: all or none are stored.
  bool SaveUInfos(const std::list<base::core::Property>& cards);
  // Changes the columns of the tags the card carries in the row of the
  // card's own account (tag 1); `accid` only names it in the log. False,
  // without touching the file, when the card carries no column to change.
  bool UpdateUInfo(const std::string& accid, const base::core::Property& card);

  // The list queries empty `cards` first and answer how many they put in.
  uint32_t QueryAllUserInfo(std::list<base::core::Property>& cards);
  // False, with `card` untouched, when the account has no row.
  bool QueryUserInfo(const std::string& accid, base::core::Property& card);
  uint32_t QueryUsersInfo(const std::set<std::string>& accids, std::list<base::core::Property>& cards);
  // Cards whose account (kUserQueryByAccid), name (kUserQueryByName) or
  // either contains `keyword`; letters match without regard to ASCII case.
  uint32_t QueryUsersInfoByKeyword(const std::string& keyword, UserQueryType type,
                                   std::list<base::core::Property>& cards);

  bool SaveUInfoSyncTimetag(const std::string& name, uint64_t timetag);
  // False, with 0, when nothing is stored under the name.
  bool QueryUInfoSyncTimetag(const std::string& name, uint64_t& timetag);

  // The open flag of the store.
  bool IsOpen() const { return IsPretreatmentDone(); }

  // Counts the store's openings and card writes, each counted as it starts
  // (under the store's lock). A reader that remembers an answer with the
  // count it read before asking may keep using it while the count stays the
  // same; once it moved, the next query waits for the write to end.
  uint64_t card_generation() const { return card_generation_.load(std::memory_order_acquire); }

 private:
  // Appends a card per row matching `where`, with `texts` bound in order.
  uint32_t QueryCards(const std::string& where, const std::list<std::string>& texts,
                      std::list<base::core::Property>& cards);

  // The answer of the last QueryUserInfo, kept until the next write or open.
  // The send road asks for the own card at every message; a statement per
  // message would set the pace of sending. Guarded by db_lock().
  struct CardMemo {
    bool valid = false;
    bool found = false;
    std::string accid;
    base::core::Property card;
  };
  void ForgetCardMemo();

  const PropertyTable table_;
  const TimetagTable timetags_;
  CardMemo memo_;
  std::atomic<uint64_t> card_generation_{1};
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_USER_USER_INFO_DB_H_

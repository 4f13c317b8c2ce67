// What other services and the library layer may ask of the sync service.
#ifndef YUB_SERVICE_SERVICE_SYNC_SYNC_SERVICE_INTERFACE_H_
#define YUB_SERVICE_SERVICE_SYNC_SYNC_SERVICE_INTERFACE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "core/core/core_callback_param.h"
#include "core/core/service.h"
#include "core/core/service_id.h"

namespace yub {
namespace service {

// Both the tag a time tag is stored under and the item of a data-sync
// report. Tags 1, 11 and 13 of the request are read from the user and friend
// stores and have no slot here.
enum SyncItem : int32_t {
  kSyncItemSyncTimetag = 2,        // stored: last sync reply; reported: offline messages
  kSyncItemTeamList = 3,           // team-list time tag; reported: team information
  kSyncItemMsg = 7,                // last-message time; reported: roaming messages
  kSyncItemRelation = 9,           // mute and black lists
  kSyncItemMsgReceipt = 14,
  kSyncItemDonnop = 16,            // multi-client push settings
  kSyncItemRecallMsg = 17,
  kSyncItemSessionAck = 18,
  kSyncItem19 = 19,                // carried as stored; nobody writes it
  kSyncItemBroadcastMsg = 20,      // a text value (SetValue/GetValue)
  kSyncItemSuperTeamList = 22,     // reported: super-team information
  kSyncItem23 = 23,
  kSyncItem24 = 24,
  kSyncItem25 = 25,
  kSyncItemSuperTeamSessionAck = 26,
  kSyncItemTeamMember = 1000,      // one team's members; data = team id
  kSyncItemAllTeamMembers = 1001,
  kSyncItemSuperTeamMember = 1010, // one super team's members; data = team id
  kSyncItemAllSuperTeamMembers = 1011,
  kSyncItemSyncAll = 2000,         // the whole sync finished or failed
};

enum SyncDataStatus : int32_t {
  kSyncDataStatusCompleted = 1,
  kSyncDataStatusFailed = 2,
};

// One data-sync report; lives on the reporter's stack for one call.
class SyncDataParam : public base::core::IAsynCallbackParam {
 public:
  SyncDataParam(int32_t item_in, int32_t status_in, std::string data_in)
      : item(item_in), status(status_in), data(std::move(data_in)) {}

  int32_t item = 0;
  int32_t status = 0;
  std::string data;
};

using SyncCallback = std::function<void(base::core::IAsynCallbackParam*)>;
// Team id text -> member-list time tag.
using TeamSyncMap = std::map<std::string, uint64_t>;
// Team id text -> (member-list time tag, member capacity).
using SuperTeamSyncMap = std::map<std::string, std::pair<uint64_t, int32_t>>;

// Service 5. Time tags live in the user's core document, so they may be read
// and written from any thread; the requests run on the core thread.
class ISyncService : public base::core::IService {
 public:
  static constexpr unsigned short kServiceId = base::core::SVID_YUB_SYNC;
  ISyncService() : base::core::IService(base::core::SVID_YUB_SYNC) {}

  // 0 when absent or not a number.
  virtual uint64_t GetTimetag(SyncItem item) = 0;
  virtual std::string GetConfigs() = 0;
  virtual void SetValue(SyncItem item, const std::string& value) = 0;
  virtual void SetTimetag(SyncItem item, uint64_t timetag) = 0;
  virtual void Invoke_SyncAll() = 0;
  virtual void Invoke_SyncAllTList(const TeamSyncMap& teams) = 0;
  virtual void Invoke_SyncAllSuperTList(const SuperTeamSyncMap& teams) = 0;
  virtual bool HasSyncCompleted() = 0;
  virtual void AddNeedSyncTList(const TeamSyncMap& teams) = 0;
  virtual bool IsTeamMenberSyncing(const std::string& tid) = 0;
  virtual void MarkTeamMenberSyncCompleted(const std::string& tid) = 0;
  virtual void AddNeedSyncSuperTList(const SuperTeamSyncMap& teams) = 0;
  virtual bool IsSuperTeamMemberSyncing(const std::string& tid) = 0;
  virtual void MarkSuperTeamMenberSyncCompleted(const std::string& tid) = 0;
  virtual void RegisterSyncCallback(const SyncCallback& callback) = 0;
  virtual void InvokeSyncCallback(SyncItem item, SyncDataStatus status, const std::string& data) = 0;
  virtual void DelayedResetMsglogTempData(int32_t delay_ms) = 0;
  virtual std::string GetValue(SyncItem item) = 0;
  virtual void SaveConfigs() = 0;
};

// The sync service of core 0, or null while none is registered (before the
// first login, after a logout). Any thread; do not keep the pointer.
ISyncService* GetSyncService();

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_SYNC_SYNC_SERVICE_INTERFACE_H_

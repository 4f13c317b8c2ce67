#ifndef YUB_SERVICE_SERVICE_SYNC_SYNC_SERVICE_H_
#define YUB_SERVICE_SERVICE_SYNC_SYNC_SERVICE_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "base/time/time.h"
#include "core/core/property.h"
#include "extension/callback/weak_callback.h"
#include "extension/timer/timer.h"
#include "yub_service/callback_slot.h"
#include "yub_service/request/command.h"
#include "yub_service/service/sync/sync_protocol.h"
#include "yub_service/service/sync/super_team_list_sync_helper.h"
#include "yub_service/service/sync/sync_service_interface.h"

namespace yub {
namespace service {

// The waits of a sync. The library layer sets them from its timing settings.
struct SyncServiceTiming {
  // From the start of a sync to its request.
  base::TimeDelta start_delay = base::TimeDelta::FromSeconds(3);
  // Between a 500 answer and the resend.
  base::TimeDelta retry_delay = base::TimeDelta::FromSeconds(3);
  // From the last member-list reply to the "all members synced" report.
  base::TimeDelta members_done_delay = base::TimeDelta::FromSeconds(3);
  // From the last sync reply to writing the time tags to disk; zero: the
  // custom_timeout setting, in seconds.
  base::TimeDelta flush_delay;
};

// Service 5 of core 0: the sync after each login, the time-tag store in the
// user's document and the member-list syncs of teams and super teams.
// Requests, replies, resends and reports run on the core thread; the time-tag
// and team-map operations may be called from any thread.
class SyncService : public ISyncService, public nbase::SupportWeakCallback {
 public:
  static constexpr int kMaxRetries = 3;

  // Answered by a frame of their own command through OnPacket.
  static const Command<SyncService, SyncRequest> kSyncAll;
  static const Command<SyncService, SyncTListRequest> kSyncTeamMembers;
  static const Command<SyncService, SyncTListRequest> kSyncSuperTeamMembers;

  SyncService();
  ~SyncService() override;

  void Release() override { delete this; }
  bool OnLoad() override;
  void OnUnLoad() override;
  int OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) override;

  uint64_t GetTimetag(SyncItem item) override;
  std::string GetConfigs() override { return std::string(); }
  void SetValue(SyncItem item, const std::string& value) override;
  void SetTimetag(SyncItem item, uint64_t timetag) override;
  void Invoke_SyncAll() override;
  void Invoke_SyncAllTList(const TeamSyncMap& teams) override;
  void Invoke_SyncAllSuperTList(const SuperTeamSyncMap& teams) override;
  bool HasSyncCompleted() override { return sync_completed_; }
  void AddNeedSyncTList(const TeamSyncMap& teams) override;
  bool IsTeamMenberSyncing(const std::string& tid) override;
  void MarkTeamMenberSyncCompleted(const std::string& tid) override;
  void AddNeedSyncSuperTList(const SuperTeamSyncMap& teams) override;
  bool IsSuperTeamMemberSyncing(const std::string& tid) override;
  void MarkSuperTeamMenberSyncCompleted(const std::string& tid) override;
  void RegisterSyncCallback(const SyncCallback& callback) override { sync_callback_.Set(callback); }
  void InvokeSyncCallback(SyncItem item, SyncDataStatus status, const std::string& data) override;
  void DelayedResetMsglogTempData(int32_t delay_ms) override;
  std::string GetValue(SyncItem item) override;
  void SaveConfigs() override {}

  void SetTiming(const SyncServiceTiming& timing);
  // The request body the next sync would send (tags 7 and 23 to 26 are
  // stored as the last-message time on the way).
  base::core::Property MakeSyncRequest();

 private:
  void OnPacket_SyncAll(base::core::LinkFrame& frame, const nbase::Unpack& body);
  void OnPacket_TeamMembers();
  void OnPacket_SuperTeamMembers();
  // Core thread: the sync request as the stored time tags stand now.
  void SendSyncAll();
  void PostDelayedReport(SyncItem item, base::TimeDelta delay);
  void DelayedSerializeDocument();
  void ResetMsglogTempData();
  SyncServiceTiming timing() const;

  std::atomic<bool> sync_completed_{false};
  nbase::OneShotTimer flush_timer_;
  nbase::OneShotTimer reset_timer_;
  CallbackSlot<base::core::IAsynCallbackParam*> sync_callback_;
  uint64_t last_msg_time_ = 0;
  // Resends of the current sync after 500 answers (core thread).
  int retry_count_ = 0;
  std::recursive_mutex team_lock_;
  TeamSyncMap teams_;
  std::unique_ptr<SuperTListSyncHelper> super_team_helper_;
  std::recursive_mutex super_team_lock_;
  SuperTeamSyncMap super_teams_;
  mutable std::mutex timing_lock_;
  SyncServiceTiming timing_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_SYNC_SYNC_SERVICE_H_

/*
 * Runs the sync with the server and keeps the time tags that go into its request. Invoke_SyncAll
 * settles last_msg_time_ and posts SendSyncAll, which builds the request from the stored tags. A
 * good answer stores the new tag, reports completion and then starts the member requests for
 * teams_ and super_teams_. Those two lists, each under its own lock, also record which teams are
 * still syncing, and InvokeSyncCallback trims them before it calls the listener. Super teams go
 * through the helper, one batch per reply.
 */
#include "yub_service/service/sync/sync_service.h"

#include <utility>

#include "core/core/global_config.h"
#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "extension/log/log.h"
#include "extension/strings/string_number.h"
#include "extension/thread/thread_checker.h"
#include "extension/thread/thread_manager.h"
#include "yub_service/service/friend/friend_db.h"
#include "yub_service/service/msglog/msglog_service_interface.h"
#include "yub_service/service/sync/sync_protocol.h"
#include "yub_service/service/user/user_info_db.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {
namespace {

constexpr char kTimetagData[] = "timetag";
constexpr char kTimetagItem[] = "timetag_item";

SyncTListRequest TListRequest(const TeamSyncMap& teams) {
  SyncTListRequest request;
  request.teams = teams;
  return request;
}

// Stored tags the request carries as they are.
constexpr SyncItem kCarriedTags[] = {
    kSyncItemSyncTimetag, kSyncItemTeamList,  kSyncItemRelation,  kSyncItemMsgReceipt,
    kSyncItemDonnop,      kSyncItemRecallMsg, kSyncItemSessionAck, kSyncItem19,
    kSyncItemSuperTeamList,
};
// Tags that carry the last-message time of the history.
constexpr SyncItem kLastMsgTimeTags[] = {
    kSyncItemMsg, kSyncItem23, kSyncItem24, kSyncItem25, kSyncItemSuperTeamSessionAck,
};
// Request tags read from the user and friend stores, and the constant ones.
constexpr uint32_t kTagMyUInfo = 1;
constexpr uint32_t kTagZero = 6;
constexpr uint32_t kTagFriendList = 11;
constexpr uint32_t kTagFriendUInfo = 13;
constexpr uint32_t kTagEmpty = 21;

// Wait of 10 seconds between the tries of ResetMsglogTempData while there is no login.
constexpr int32_t kResetRetryMs = 10000;

IMsglogService* GetMsglogService() {
  return base::core::ServiceOf<IMsglogService>(IYubCore_Get());
}

// A failed query counts as tag 0, whatever it may have left in the variable.
uint64_t UInfoTimetag(const char* name) {
  uint64_t timetag = 0;
  if (!UInfoDB::GetInstance()->QueryUInfoSyncTimetag(name, timetag))
    return 0;
  return timetag;
}

uint64_t FriendListTimetag() {
  uint64_t timetag = 0;
  if (!FriendDB::GetInstance()->QueryFriendListSyncTimetag(kFriendListTimetag, timetag))
    return 0;
  return timetag;
}

}  // namespace

SyncService::SyncService() = default;

SyncService::~SyncService() {
  // The timers are started with `this`, so they are stopped before the members go away.
  flush_timer_.Stop();
  reset_timer_.Stop();
}

bool SyncService::OnLoad() {
  if (auto core = IYubCore_Get())
    core->OpenData(this, kTimetagData, true, false, false);
  // The helper is null until this point, which is why the methods that use it test it first.
  super_team_helper_ = std::make_unique<SuperTListSyncHelper>();
  return true;
}

void SyncService::OnUnLoad() {
  if (auto core = IYubCore_Get())
    core->CloseData(kTimetagData);
}

void SyncService::SetTiming(const SyncServiceTiming& timing) {
  std::lock_guard<std::mutex> hold(timing_lock_);
  timing_ = timing;
}

// Returns a copy made under the lock, so a caller sees one whole set of delays and holds no lock
// while using it.
SyncServiceTiming SyncService::timing() const {
  std::lock_guard<std::mutex> hold(timing_lock_);
  return timing_;
}

// ---- time-tag store ----

std::string SyncService::GetValue(SyncItem item) {
  std::string value;
  if (auto core = IYubCore_Get())
    core->GetDataItemTag(kTimetagData, kTimetagItem, static_cast<uint32_t>(item), value, nullptr);
  return value;
}

void SyncService::SetValue(SyncItem item, const std::string& value) {
  if (auto core = IYubCore_Get())
    core->SetDataItemTag(kTimetagData, kTimetagItem, static_cast<uint32_t>(item), value, true);
}

// Tags are kept as decimal text. One that does not parse reads as 0.
uint64_t SyncService::GetTimetag(SyncItem item) {
  uint64_t timetag = 0;
  if (!nbase::StringToUint64(GetValue(item), &timetag))
    return 0;
  return timetag;
}

void SyncService::SetTimetag(SyncItem item, uint64_t timetag) {
  SetValue(item, nbase::Uint64ToString(timetag));
}

// These commands name no answer handler; OnPacket handles their answers by command id.
const Command<SyncService, SyncRequest> SyncService::kSyncAll{base::core::SVID_YUB_SYNC, kSyncCmdSyncAll};
const Command<SyncService, SyncTListRequest> SyncService::kSyncTeamMembers{base::core::SVID_YUB_SYNC,
                                                                           kSyncCmdTeamMembers};
const Command<SyncService, SyncTListRequest> SyncService::kSyncSuperTeamMembers{base::core::SVID_YUB_SYNC,
                                                                                kSyncCmdSuperTeamMembers};

// ---- the sync ----

void SyncService::Invoke_SyncAll() {
  YLOG_APP("###Start sync all");
  // A new sync owes nothing to an earlier one: its resends start afresh and
  // super-team batches whose replies never came are not sent before its own.
  retry_count_ = 0;
  if (super_team_helper_)
    super_team_helper_->Clear();
  if (IMsglogService* msglog = GetMsglogService()) {
    last_msg_time_ = static_cast<uint64_t>(msglog->GetLastMessageTime());
    const uint64_t temp = static_cast<uint64_t>(msglog->GetTemperaryLastMessageTime());
    YLOG_APP("###Get last time:%{0}, temp:{1}") << last_msg_time_ << temp;
    // The earlier of the two times wins. With a last time of 900 and a temporary one of 700 the
    // sync starts from 700; with a temporary one of 950 it stays at 900. A temporary time of 0
    // means none is set, and then 900 is stored as the temporary time, so that a later sync can
    // still start from there after newer messages have raised the last time.
    if (temp != 0 && temp < last_msg_time_)
      last_msg_time_ = temp;
    else if (temp == 0 && last_msg_time_ != 0)
      msglog->SetTemperaryLastMessageTime(last_msg_time_);
  }
  // With no message time to go by, the tag stored by the last successful sync is used.
  if (last_msg_time_ == 0)
    last_msg_time_ = GetTimetag(kSyncItemSyncTimetag);
  auto core = IYubCore_Get();
  if (!core)
    return;
  // Not a row: the request is made when it leaves, after the start delay, from
  // the time tags stored by then.
  if (!core->PostDelayedTask(FROM_HERE, ToWeakCallback([this] { SendSyncAll(); }),
                             timing().start_delay.InMilliseconds()))
    YLOG_WAR("Sync Service cannot sync: no core thread");
}

base::core::Property SyncService::MakeSyncRequest() {
  YLOG_PRO("Sync Begin Fill Request");
  base::core::Property request;
  for (SyncItem item : kCarriedTags)
    request.put_uint64(item, GetTimetag(item));
  request.put_uint64(kTagZero, 0);
  request.put_uint64(kTagFriendList, FriendListTimetag());
  request.put_uint64(kTagFriendUInfo, UInfoTimetag(kFriendUInfoTimetag));
  request.put_uint64(kTagMyUInfo, UInfoTimetag(kMyUInfoTimetag));
  // These tags all take last_msg_time_, and it is also written to the store, replacing what was
  // there. That happens while the request is built, before any answer.
  for (SyncItem item : kLastMsgTimeTags) {
    SetTimetag(item, last_msg_time_);
    request.put_uint64(item, last_msg_time_);
  }
  request.put_string(kSyncItemBroadcastMsg, GetValue(kSyncItemBroadcastMsg));
  request.put_string(kTagEmpty, std::string());
  YLOG_PRO("Sync End Fill Request");
  return request;
}

// Used for the first send and for the resends. The request is built anew each time, so a resend
// carries the tags stored by then.
void SyncService::SendSyncAll() {
  DCHECK_ON_THREAD(kThreadCore);
  YLOG_APP("###Send sync request.");
  SyncRequest request;
  request.property = MakeSyncRequest();
  SendCommandNow(this, kSyncAll, std::move(request));
}

int SyncService::OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  switch (frame.cid) {
    case kSyncCmdSyncAll:
      OnPacket_SyncAll(frame, body);
      return base::core::kOnPacketHandled;
    case kSyncCmdTeamMembers:
      OnPacket_TeamMembers();
      return base::core::kOnPacketHandled;
    case kSyncCmdSuperTeamMembers:
      OnPacket_SuperTeamMembers();
      return base::core::kOnPacketHandled;
    default:
      YLOG_APP("Sync Service OnPacket command id {0} is not support: ") << static_cast<int>(frame.cid);
      return base::core::kOnPacketCommandNotSupport;
  }
}

void SyncService::OnPacket_SyncAll(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  DCHECK_ON_THREAD(kThreadCore);
  if (frame.res == 200) {
    // A short body throws before anything is stored or reported.
    const uint64_t timetag = body.pop_uint64();
    // The count goes back to 0 so that the next sync has its full number of resends.
    retry_count_ = 0;
    SetTimetag(kSyncItemSyncTimetag, timetag);
    DelayedSerializeDocument();
    sync_completed_ = true;
    // The report comes before the team lists are read, so the code below works with what they hold
    // once the listener has been called.
    InvokeSyncCallback(kSyncItemSyncAll, kSyncDataStatusCompleted, std::string());
    TeamSyncMap teams;
    {
      // The list is copied and the lock released before anything is sent or reported.
      std::lock_guard<std::recursive_mutex> hold(team_lock_);
      teams = teams_;
    }
    // An empty list needs no request, but its completion is still reported, so a listener waiting
    // for it is not left hanging. The super teams below follow the same rule.
    if (!teams.empty())
      Invoke_SyncAllTList(teams);
    else
      InvokeSyncCallback(kSyncItemAllTeamMembers, kSyncDataStatusCompleted, std::string());
    SuperTeamSyncMap super_teams;
    {
      std::lock_guard<std::recursive_mutex> hold(super_team_lock_);
      super_teams = super_teams_;
    }
    if (!super_teams.empty())
      Invoke_SyncAllSuperTList(super_teams);
    else
      InvokeSyncCallback(kSyncItemAllSuperTeamMembers, kSyncDataStatusCompleted, std::string());
    return;
  }
  if (frame.res != base::core::kResServerError)
    return;
  YLOG_ERR("sync ack 500, retry :{0}") << retry_count_;
  // The count is tested before it is raised, so a run of 500 answers leads to the first send plus
  // kMaxRetries resends, and then to one failure report.
  if (retry_count_ >= kMaxRetries) {
    retry_count_ = 0;
    InvokeSyncCallback(kSyncItemSyncAll, kSyncDataStatusFailed, std::string());
    return;
  }
  ++retry_count_;
  nbase::ThreadManager::PostDelayedTask(kThreadCore, ToWeakCallback([this] { SendSyncAll(); }),
                                        timing().retry_delay);
}

// ---- member lists ----

void SyncService::Invoke_SyncAllTList(const TeamSyncMap& teams) {
  SendCommand(FROM_HERE, this, kSyncTeamMembers, TListRequest(teams));
}

void SyncService::Invoke_SyncAllSuperTList(const SuperTeamSyncMap& teams) {
  // Not one row: the helper splits the list and hands over each batch once
  // the previous one is answered.
  if (!PostCoreTask(FROM_HERE, ToWeakCallback([this, teams] {
        if (!super_team_helper_)
          return;
        // The helper keeps this function and calls it for later batches too, so it is bound weakly
        // to the service just like the outer task.
        super_team_helper_->DoSyncTList(teams, ToWeakCallback([this](const TeamSyncMap& batch) {
                                          SendCommandNow(this, kSyncSuperTeamMembers, TListRequest(batch));
                                        }));
      })))
    YLOG_WAR("Sync Service cannot sync super team members: no core thread");
}

// The answer itself just starts the wait; the completion report follows after members_done_delay,
// and InvokeSyncCallback then clears teams_.
void SyncService::OnPacket_TeamMembers() {
  PostDelayedReport(kSyncItemAllTeamMembers, timing().members_done_delay);
}

void SyncService::OnPacket_SuperTeamMembers() {
  // True means that another batch has been posted, so it is too early to report. With three
  // batches, the first two replies each post the next one, and the third finds the queue empty and
  // leads to the report.
  if (super_team_helper_ && super_team_helper_->OnSyncTListResponce())
    return;
  PostDelayedReport(kSyncItemAllSuperTeamMembers, timing().members_done_delay);
}

void SyncService::PostDelayedReport(SyncItem item, base::TimeDelta delay) {
  nbase::ThreadManager::PostDelayedTask(
      kThreadCore,
      ToWeakCallback([this, item] { InvokeSyncCallback(item, kSyncDataStatusCompleted, std::string()); }),
      delay);
}

// Replaces the whole list: ids from an earlier call that are not in `teams` no longer count as
// syncing.
void SyncService::AddNeedSyncTList(const TeamSyncMap& teams) {
  std::lock_guard<std::recursive_mutex> hold(team_lock_);
  teams_ = teams;
}

// Being in teams_ is what marks a team as still syncing; there is no separate flag.
bool SyncService::IsTeamMenberSyncing(const std::string& tid) {
  std::lock_guard<std::recursive_mutex> hold(team_lock_);
  return teams_.count(tid) != 0;
}

void SyncService::MarkTeamMenberSyncCompleted(const std::string& tid) {
  std::lock_guard<std::recursive_mutex> hold(team_lock_);
  teams_.erase(tid);
}

// Also replaces the list. The value of each entry holds the time tag and the capacity by which the
// helper sorts the teams.
void SyncService::AddNeedSyncSuperTList(const SuperTeamSyncMap& teams) {
  std::lock_guard<std::recursive_mutex> hold(super_team_lock_);
  super_teams_ = teams;
}

bool SyncService::IsSuperTeamMemberSyncing(const std::string& tid) {
  std::lock_guard<std::recursive_mutex> hold(super_team_lock_);
  return super_teams_.count(tid) != 0;
}

void SyncService::MarkSuperTeamMenberSyncCompleted(const std::string& tid) {
  std::lock_guard<std::recursive_mutex> hold(super_team_lock_);
  super_teams_.erase(tid);
}

// ---- reports ----

void SyncService::InvokeSyncCallback(SyncItem item, SyncDataStatus status, const std::string& data) {
  DCHECK_ON_THREAD(kThreadCore);
  // The lists are updated first, so a listener that asks IsTeamMenberSyncing from inside the
  // callback gets the new state. For the single-team items `data` is the team id to remove. A
  // failed status leaves the lists alone.
  if (status == kSyncDataStatusCompleted) {
    switch (item) {
      case kSyncItemTeamMember:
        MarkTeamMenberSyncCompleted(data);
        break;
      case kSyncItemAllTeamMembers: {
        // The lock ends with this case block and is not held while the callback runs.
        std::lock_guard<std::recursive_mutex> hold(team_lock_);
        teams_.clear();
        break;
      }
      case kSyncItemSuperTeamMember:
        MarkSuperTeamMenberSyncCompleted(data);
        break;
      case kSyncItemAllSuperTeamMembers: {
        std::lock_guard<std::recursive_mutex> hold(super_team_lock_);
        super_teams_.clear();
        break;
      }
      default:
        break;
    }
  }
  SyncDataParam param(item, status, data);
  sync_callback_.Run(&param);
}

// ---- document flush and the history's temporary time ----

void SyncService::DelayedSerializeDocument() {
  base::TimeDelta delay = timing().flush_delay;
  // A flush_delay of zero stands for the configured custom_timeout_, taken as seconds.
  if (delay.is_zero())
    delay = base::TimeDelta::FromSeconds(base::core::GlobalConfig::GetInstance()->custom_timeout_);
  // Restarting the timer merges calls that follow closely: the document is flushed once, a full
  // delay after the last of them.
  flush_timer_.Stop();
  flush_timer_.Start(delay, this, [] {
    if (auto core = IYubCore_Get())
      core->FlushDocument();
  });
}

void SyncService::DelayedResetMsglogTempData(int32_t delay_ms) {
  // One timer serves all callers, so a new call replaces a pending reset instead of adding a
  // second one.
  reset_timer_.Stop();
  reset_timer_.Start(base::TimeDelta::FromMilliseconds(delay_ms), this,
                     &SyncService::ResetMsglogTempData);
}

void SyncService::ResetMsglogTempData() {
  auto core = IYubCore_Get();
  // Without a core or a login the temporary time is kept, and the same timer is set to try again.
  if (!core || core->GetLoginStatus() != base::core::kLoginStatusLogined) {
    YLOG_ERR("##Reset temp last message time error, login:{0}") << false;
    DelayedResetMsglogTempData(kResetRetryMs);
    return;
  }
  if (IMsglogService* msglog = GetMsglogService()) {
    YLOG_APP("###Reset temp last message time.");
    // Setting 0 removes the temporary time, so the next Invoke_SyncAll starts from the history's
    // own last message time and stores that as the new temporary one.
    msglog->SetTemperaryLastMessageTime(0);
  } else {
    YLOG_ERR("###Reset temp last message time error");
  }
}

}  // namespace service
}  // namespace yub

/*
 * Connects the service core to the managers in stages. LoadPreLoginServices attaches the login,
 * disconnect and store-full callbacks to the core; LaunchYubCenter then registers the notification
 * callbacks of the post-login services; InvokeGetYubInfo starts the first fetches, which rely on
 * those registrations being in place. No state is kept here: each stage looks up the core again
 * and stops with a log entry when there is none, while a single service that is not found just
 * loses its own block. InitYub is the counterpart at logout and resets managers only.
 */
#include "yub_lib/yub_center/yub_center.h"

#include <string>

#include "core/core/service_of.h"
#include "extension/file_util/path_util.h"
#include "extension/log/log.h"
#include "core/core/service_id.h"
#include "extension/thread/thread_checker.h"
#include "yub_lib/api/yub_auth_provider.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_lib/doctrans/doctrans_manager.h"
#include "yub_lib/friend/friend_manager.h"
#include "yub_lib/http/http_manager.h"
#include "yub_lib/http/ulk_manager.h"
#include "yub_lib/login/disconnect_callback.h"
#include "yub_lib/talk/talk_notify_callbacks.h"
#include "yub_lib/login/login_callback.h"
#include "yub_lib/misc/misc_manager.h"
#include "yub_lib/subscribe_event/subscribe_event_manager.h"
#include "yub_service/db/store_failure.h"
#include "yub_lib/user/user_notifications.h"
#include "yub_lib/msglog/msglog_manager.h"
#include "yub_lib/session/session_manager.h"
#include "yub_lib/session/session_online_service_manager.h"
#include "yub_lib/pass_through_proxy/pass_through_proxy_manager.h"
#include "yub_lib/signaling/yub_avsignal_manager.h"
#include "yub_lib/sysmsg/sysmsg_manager.h"
#include "yub_lib/talk/talk_manager.h"
#include "yub_lib/super_team/super_team_manager.h"
#include "yub_lib/team/team_manager.h"
#include "yub_lib/team/team_receipts.h"
#include "yub_service/service/auth/auth_service.h"
#include "yub_service/service/friend/friend_service.h"
#include "yub_service/service/srvproxy/srvproxy_service.h"
#include "yub_service/service/misc/misc_service.h"
#include "yub_service/service/subscribe_event/subscribe_event_service.h"
#include "yub_service/service/team/super_team_service.h"
#include "yub_service/service/team/team_db.h"
#include "yub_service/service/team/team_service_interface.h"
#include "yub_service/service/msglog/msglog_service.h"
#include "yub_lib/sync/sync_manager.h"
#include "yub_service/service/sync/sync_service.h"
#include "yub_service/yub_service_core_manager.h"
#include "yub_service/yub_service_manager.h"

namespace yub {

// Loading comes first and the core is fetched afterwards, so a null core means the load did not
// succeed. In that case nothing further is set: no data directory, no callbacks and no store-full
// reporter. A run after a logout goes through the whole sequence again.
void YubCenter::LoadPreLoginServices() {
  service::LoadPreLoginServices();
  auto core = service::IYubCore_Get();
  if (!core) {
    YLOG_ERR("Load Yub PreLogin Services Error");
    return;
  }
  // The stores' folder must be known before login. An empty path is only logged, and the callbacks
  // below are still registered.
  const std::string app_data = base::extension::GetAppDataPath();
  if (!app_data.empty())
    core->SetAppDataDirectory(app_data);
  else
    YLOG_ERR("YubCenter::LoadPreLoginServices: Can't get app data directory!!!");
  // The logout timeout is passed as a plain int number of seconds, hence the conversion from the
  // duration that Timing() holds.
  if (auto* auth = base::core::ServiceOf<service::AuthService>(core)) {
    auth->SetAuthCallback(LoginCallback);
    auth->SetKickCallback(KickoutCallback);
    auth->SetMultiSpotLoginNotifyCallback(MultiSpotLoginNotifyCallback);
    auth->SetHeartpingTimeoutCallback(HeartPingTimeoutCallback);
    auth->SetLogoutTimeout(static_cast<int>(Timing().logout_timeout.InSeconds()));
  }
  // This registration sits on the core itself rather than on the auth service, so it is made even
  // when the auth lookup above finds nothing.
  core->RegisterDisConnectCallback(DisconnectCallback);
  // The stores report a full disk or database through the misc service of the
  // login that is current when it happens (none before login: not reported).
  service::SetStoreFullReporter(service::ReportDiskFullToMiscService);
}

// Needs the core that LoadPreLoginServices set up; without one, both steps log an error and
// register nothing.
void YubCenter::LaunchYubCenter() {
  DCHECK_ON_THREAD(service::kThreadCore);
  InitServiceCallbacks();
  InitUserFileDocuments();
}

// Each service pointer is used inside its own block and not kept. The lambdas capture nothing and
// fetch their manager's instance when a notification arrives, so no registration made by them
// holds a manager pointer that would have to be kept valid.
void YubCenter::InitServiceCallbacks() {
  DCHECK_ON_THREAD(service::kThreadCore);
  if (!service::IYubCore_Get()) {
    YLOG_ERR("Init Service Callbacks Error");
    return;
  }
  // Each post-login service registers its notification callbacks here, in
  // service order, once it is built; a service that is not registered is
  // skipped.
  if (auto* misc = service::GetMiscService()) {
    misc->RegisterNotifySDKLogUploadCallback(NotifySDKLogUploadCallback);
    misc->RegisterExcepionReportCallback(ExceptionCallback);
    misc->RegisterNotifyCmdCallback(NotifyCmdCallback);
    misc->RegisterNotifyDocTransCallback(
        [](base::core::IAsynCallbackParam* param) { DocTransManager::GetInstance()->NotifyDocTransCb(param); });
    // The token cache is reached through the concrete MiscService, not the pointer GetMiscService
    // returned. If the cast fails, only the retry delay is left alone; the callbacks registered
    // above stay.
    if (auto* timed = dynamic_cast<service::MiscService*>(misc))
      timed->token_cache().SetRetryDelay(Timing().upload_token_retry_delay);
  }
  RegisterTalkServiceCallbacks();
  if (auto* friends = base::core::ServiceOf<service::IFriendService>(service::IYubCore_Get())) {
    friends->RegisterSyncAddFriendCallback(SyncAddFriendCallback);
    friends->RegisterSyncDelFriendCallback(SyncDelFriendCallback);
    friends->RegisterSyncFriendListCallback(SyncFriendListCallback);
    friends->RegisterSyncUpdateFriendCallback(SyncUpdateFriendCallback);
    friends->RegisterSyncFriendInfoCallback(SyncUserInfoCallback);
  }
  if (auto* teams = service::GetTeamService()) {
    teams->RegisterTeamEventCb(
        [](base::core::IAsynCallbackParam* event) { TeamManager::GetInstance()->InvokeTeamEventCb(event); });
    // Acknowledgements go to TeamReceipts while team events go to TeamManager. InitYub clears the
    // counts of that same TeamReceipts instance at logout.
    teams->RegisterTeamMsgAckCb(
        [](base::core::IAsynCallbackParam* push) { TeamReceipts::GetInstance()->InvokeTeamMsgAckNotify(push); });
    // A history search of one team also finds the messages of members whose
    // team nickname is the keyword.
    if (auto* msglog = base::core::ServiceOf<service::MsglogService>(service::IYubCore_Get()))
      msglog->SetTeamNickLookup([](const std::string& tid, const std::string& nick) {
        // The team database is asked at each search, so nothing is copied at registration time.
        // The lookup is installed only when both the team service and the message log service are
        // found.
        return service::TeamDB::GetInstance()->GetTeamUsersByNick(tid, nick);
      });
  }
  if (auto* super_teams = service::GetSuperTeamService()) {
    super_teams->RegisterTeamEventCb(SuperTeamEventCallback);
    super_teams->RegisterTeamMsgAckCb(SuperTeamMsgAckCallback);
  }
  if (auto* sync = service::GetSyncService()) {
    sync->RegisterSyncCallback(SyncDataCallback);
    // As with the misc service, timing can be set only on the concrete class. All four delays are
    // gathered first and handed over in one SetTiming call, which has to come before
    // InvokeGetYubInfo calls Invoke_SyncAll if that sync is to use them.
    if (auto* timed = dynamic_cast<service::SyncService*>(sync)) {
      service::SyncServiceTiming timing;
      timing.start_delay = Timing().sync_delay;
      timing.retry_delay = Timing().sync_retry_delay;
      timing.members_done_delay = Timing().sync_members_done_delay;
      timing.flush_delay = Timing().sync_flush_delay;
      timed->SetTiming(timing);
    }
  }
  RegisterUserServiceCallbacks();
  if (auto* events = base::core::ServiceOf<service::ISubscribeEventService>(service::IYubCore_Get())) {
    events->RegisterPushEventCallback(PushEventCallback);
    events->RegisterBatchPushEventCallback(BatchPushEventCallback);
  }
  if (auto* signal = base::core::ServiceOf<service::IAVSignalService>(service::IYubCore_Get())) {
    signal->RegisterOnlineNotifyCallback(ASOnlineNotifyCallback);
    signal->RegisterClientSyncNotifyCallback(ASClientSyncNotifyCallback);
    signal->RegisterOfflineNotifyCallback(ASOfflineNotifyCallback);
    signal->RegisterChannelsSyncNotifyCallback(ASChannelsSyncNotifyCallback);
  }
  if (auto* proxy = base::core::ServiceOf<service::ISrvProxyService>(service::IYubCore_Get()))
    proxy->RegisterReceivedHttpMsgCb(PassThroughProxyCallback);
  // This joins two managers instead of a service and a manager, so it depends on no service lookup
  // and runs whenever the core exists.
  MsglogManager::GetInstance()->SetSessionFollowUp(SessionManager::MakeMsglogFollowUp());
  // Last of all: the server-side session list's change forwarder.
  SessionOnLineServiceManager::GetInstance()->InitServiceCallbacks();
}

void YubCenter::InitUserFileDocuments() {
  if (!service::IYubCore_Get())
    YLOG_ERR("Init User File Documents Error");
}

// With skip set, the call ends before the core is even looked up, so it logs no error either.
// Otherwise it must follow InitServiceCallbacks, because the sync started here reports through the
// callback registered there.
void YubCenter::InvokeGetYubInfo(bool skip) {
  DCHECK_ON_THREAD(service::kThreadCore);
  if (skip)
    return;
  // The sync and misc services have null checks of their own below, but the five manager calls at
  // the end do not. This is the one check here that keeps them from being made without a core.
  if (!service::IYubCore_Get()) {
    YLOG_ERR("Get Yub Info Error");
    return;
  }
  // The first fetches of a login (sync, upload cache, server time, upload host,
  // unread counts, recent sessions, anti-spam) run here as their managers land.
  if (auto* sync = service::GetSyncService())
    sync->Invoke_SyncAll();
  // The built-in upload scenes fill now, while the user reads: the first
  // attachment finds tokens waiting instead of asking at send time and
  // giving up while a slow server still answers.
  if (auto* misc = service::GetMiscService())
    misc->Invoke_InitUlkCache({}, nullptr);
  MiscManager::GetInstance()->InvokeGetCurrentServerTime(nullptr, false);
  UlkManager::GetInstance()->InvokeGetUploadHost(false);
  SysMsgManager::GetInstance()->QueryUnreadCounts(nullptr);
  SessionManager::GetInstance()->QueryAllRecentSessionAsync(nullptr, service::kSessionNoLastMsgType);
  MiscManager::GetInstance()->InvokeSyncAnitspam();
}

// Touches manager instances only and never asks for the core. Unlike the functions above it has no
// thread check, since a logout may run it on a different thread. Callbacks registered with the
// services are not removed. Unread counts and recent sessions are queried again by the next
// InvokeGetYubInfo that is not skipped.
void InitYub() {
  SessionManager::GetInstance()->Init();
  TalkManager::GetInstance()->Init();
  SysMsgManager::GetInstance()->ClearUnreadCount();
  HttpManager::GetInstance()->Init();
  TeamReceipts::GetInstance()->ClearUnreadCounts();
  SuperTeamManager::GetInstance()->ClearUnreadCounts();
}

}  // namespace yub

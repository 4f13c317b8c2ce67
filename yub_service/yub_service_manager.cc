#include "yub_service/yub_service_manager.h"

#include <memory>
#include <vector>

#include "core/core/service.h"
#include "extension/log/log.h"
#include "yub_service/service/auth/auth_service.h"
#include "yub_service/service/avsignal/avsignal_service.h"
#include "yub_service/service/chatroom/chatroom_service.h"
#include "yub_service/service/data_migrate/data_migrate_service.h"
#include "yub_service/service/datatun/datatun_service.h"
#include "yub_service/service/friend/friend_service.h"
#include "yub_service/service/lbs/lbs_service.h"
#include "yub_service/service/misc/misc_service.h"
#include "yub_service/service/msglog/msglog_service.h"
#include "yub_service/service/notify/notify_service.h"
#include "yub_service/service/sdkdb_error/sdkdb_error_service.h"
#include "yub_service/service/subscribe_event/subscribe_event_service.h"
#include "yub_service/service/talk/talk_service.h"
#include "yub_service/service/ulklog/ulklog_service.h"
#include "yub_service/service/user/user_service.h"
#include "yub_service/service/videochat/videochat_service.h"
#include "yub_service/service/session/session_service.h"
#include "yub_service/service/srvproxy/srvproxy_service.h"
#include "yub_service/service/session_online_service/session_online_service.h"
#include "yub_service/service/sysmsg/sysmsg_service.h"
#include "yub_service/service/team/super_team_service.h"
#include "yub_service/service/team/team_service.h"
#include "yub_service/service/sync/sync_service.h"
#include "yub_service/store_owning_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

namespace {

using ServiceFactory = base::core::IService* (*)();

template <typename Service>
base::core::IService* Make() {
  return new Service;
}

// The services of each phase, in registration order. A service joins its
// phase as one row here when it is built; until then its callers answer as
// they do before login.
constexpr ServiceFactory kPreLoginServices[] = {
    Make<LbsService>,
    Make<AuthService>,
    Make<NotifyService>,
    Make<SDKDBErrorService>,
};
constexpr ServiceFactory kPostLoginServices[] = {
    Make<SyncService>,
    Make<MiscService>,
    Make<SessionService>,
    Make<SessionOnlineService>,
    Make<MsglogService>,
    Make<TalkService>,
    Make<SysMsgService>,
    Make<UserService>,
    Make<FriendService>,
    Make<SubscribeEventService>,
    Make<UlklogService>,
    Make<TeamService>,
    Make<SuperTeamService>,
    Make<AVSignalService>,
    Make<VideoChatService>,
    Make<DataTunService>,
    Make<SrvProxyService>,
    Make<DataMigrateService>,
};
constexpr ServiceFactory kChatRoomServices[] = {
    Make<ChatRoomService>,
};

// Makes the services first and opens their stores together, then registers
// them in order; each OnLoad finds its store already open.
template <size_t N>
bool LoadServices(const ServiceFactory (&factories)[N]) {
  if (!IYubCore_Get())
    return false;
  std::vector<base::core::IService*> services;
  for (ServiceFactory make : factories) {
    if (make)
      services.push_back(make());
  }
  OpenStoresTogether(services);
  for (base::core::IService* service : services)
    RegisterServiceOnCore(service);
  return true;
}

}  // namespace

bool RegisterServiceOnCore(base::core::IService* service) {
  if (!service)
    return false;
  std::shared_ptr<base::core::IYubCore> core = IYubCore_Get();
  // The core answers false both for a taken id (the new service is not kept)
  // and for a service whose OnLoad failed (it stays registered and is the
  // core's to release): only the first may be released here.
  if (!core || core->GetService(service->service_id_)) {
    service->Release();
    return false;
  }
  return core->RegisterService(service);
}

bool LoadPreLoginServices() {
  if (!LoadServices(kPreLoginServices))
    return false;
  YLOG_APP("Pre-login-services loaded!");
  return true;
}

bool LoadPostLoginServices() {
  if (!LoadServices(kPostLoginServices))
    return false;
  YLOG_APP("Post-login-services loaded!");
  return true;
}

bool LoadChatRoomService() {
  if (!LoadServices(kChatRoomServices))
    return false;
  YLOG_APP("chatroom service loaded!");
  return true;
}

}  // namespace service
}  // namespace yub

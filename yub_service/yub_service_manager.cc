#include "yub_service/yub_service_manager.h"

#include <memory>
#include <vector>

#include "core/core/service.h"
#include "core/core/service_id.h"
#include "extension/file_util/file_util.h"
#include "extension/log/log.h"
#include "yub_service/service/auth/auth_service.h"
#include "yub_service/service/friend/friend_service.h"
#include "yub_service/service/lbs/lbs_service.h"
#include "yub_service/service/misc/misc_service.h"
#include "yub_service/service/msglog/msglog_service.h"
#include "yub_service/service/notify/notify_service.h"
#include "yub_service/service/sdkdb_error/sdkdb_error_service.h"
#include "yub_service/service/subscribe_event/subscribe_event_service.h"
#include "yub_service/service/talk/talk_service.h"
#include "yub_service/service/user/user_service.h"
#include "yub_service/service/session/session_service.h"
#include "yub_service/service/session_online_service/session_online_service.h"
#include "yub_service/service/sysmsg/sysmsg_service.h"
#include "yub_service/service/sync/sync_service.h"
#include "yub_service/post_login_preparation.h"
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
    // then data migration.
};
constexpr ServiceFactory kChatRoomServices[] = {
    nullptr,  // the chatroom service is not built yet
};

template <size_t N>
std::vector<base::core::IService*> MakeServices(const ServiceFactory (&factories)[N]) {
  std::vector<base::core::IService*> services;
  for (ServiceFactory make : factories) {
    if (make)
      services.push_back(make());
  }
  return services;
}

// Opens the stores of `services` together, then registers the services in
// order; each OnLoad finds its store already open.
void OpenAndRegister(const std::vector<base::core::IService*>& services) {
  OpenStoresTogether(services);
  for (base::core::IService* service : services)
    RegisterServiceOnCore(service);
}

template <size_t N>
bool LoadServices(const ServiceFactory (&factories)[N]) {
  if (!IYubCore_Get())
    return false;
  OpenAndRegister(MakeServices(factories));
  return true;
}

PostLoginPreparation& Prepared() {
  // Lives as long as the process; what it holds is dropped at core 0's
  // clean-up, before the threads and stores go.
  static PostLoginPreparation* const prepared = new PostLoginPreparation;
  return *prepared;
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
  std::shared_ptr<base::core::IYubCore> core = IYubCore_Get();
  if (!core)
    return false;
  const std::string uid = core->GetUid();
  std::vector<base::core::IService*> services;
  if (uid.empty())
    Prepared().Drop();
  else
    services = Prepared().Take(uid, core->GetUserDirectory());
  if (services.empty())
    services = MakeServices(kPostLoginServices);
  OpenAndRegister(services);
  YLOG_APP("Post-login-services loaded!");
  return true;
}

void PreparePostLoginServices(const std::string& uid) {
  std::shared_ptr<base::core::IYubCore> core = IYubCore_Get();
  if (!core || uid.empty())
    return;
  // A login standing, or its services still loaded: the answer loads none.
  if (core->GetLoginStatus() == base::core::kLoginStatusLogined || core->GetService(base::core::SVID_YUB_MSGLOG))
    return;
  const std::string folder = UserDirectoryFor(uid);
  // A first login creates the account's files only once it succeeded.
  if (!nbase::FilePathIsExist(folder, true)) {
    Prepared().Drop();
    return;
  }
  if (Prepared().Holds(uid, folder))
    return;
  Prepared().Start(uid, folder, MakeServices(kPostLoginServices));
}

void DropPreparedPostLoginServices() { Prepared().Drop(); }

bool LoadChatRoomService() {
  if (!LoadServices(kChatRoomServices))
    return false;
  YLOG_APP("chatroom service loaded!");
  return true;
}

}  // namespace service
}  // namespace yub

// The services of the development messaging server.
//
// To add one: write a file pair beside this file with a class that derives
// from DevService (dev_service.h) and answers the requests of its service id,
// then add one line below. Nothing else changes: the server routes each
// request by service id, tells every service when a connection closes, and
// answers 404 for a service id nobody registered. The fixture (dev_accounts.h)
// and the table of logged-in clients (dev_sessions.h) are shared by all.
#include "devserver/dev_service_registry.h"

#include "devserver/dev_auth_service.h"
#include "devserver/dev_datatun_service.h"
#include "devserver/dev_event_service.h"
#include "devserver/dev_friend_service.h"
#include "devserver/dev_notify_service.h"
#include "devserver/dev_receipt_service.h"
#include "devserver/dev_sync_service.h"
#include "devserver/dev_super_team_service.h"
#include "devserver/dev_sysmsg_service.h"
#include "devserver/dev_talk_service.h"
#include "devserver/dev_team_service.h"
#include "devserver/dev_team_receipt_service.h"
#include "devserver/dev_user_service.h"
#include "devserver/dev_session_list_service.h"
#include "devserver/dev_signal_service.h"
#include "devserver/dev_videochat_service.h"
#include "devserver/dev_misc_service.h"
#include "devserver/dev_srvproxy_service.h"
#include "devserver/dev_chatroom_service.h"
#include "devserver/dev_doctrans_service.h"

namespace testing_support {

std::vector<std::unique_ptr<DevService>> MakeDevServices() {
  std::vector<std::unique_ptr<DevService>> services;
  services.push_back(std::make_unique<DevAuthService>());
  services.push_back(std::make_unique<DevNotifyService>());
  services.push_back(std::make_unique<DevSyncService>());
  services.push_back(std::make_unique<DevTalkService>());
  services.push_back(std::make_unique<DevUserService>());
  services.push_back(std::make_unique<DevSessionListService>());
  services.push_back(std::make_unique<DevReceiptService>());
  services.push_back(std::make_unique<DevFriendService>());
  services.push_back(std::make_unique<DevEventService>());
  services.push_back(std::make_unique<DevSysMsgService>());
  services.push_back(std::make_unique<DevSignalService>());
  services.push_back(std::make_unique<DevTeamService>());
  services.push_back(std::make_unique<DevSuperTeamService>());
  services.push_back(std::make_unique<DevVideoChatService>());
  services.push_back(std::make_unique<DevDataTunService>());
  services.push_back(std::make_unique<DevMiscService>());
  services.push_back(std::make_unique<DevSrvProxyService>());
  services.push_back(std::make_unique<DevChatRoomService>());
  // After the team service, which answers the rest of its service id.
  services.push_back(std::make_unique<DevTeamReceiptService>());
  services.push_back(std::make_unique<DevTeamReceiptService>(DevTeamReceiptService::kSuperTeamCommands));
  // Owns the transcoding commands of the misc service's id.
  services.push_back(std::make_unique<DevDocTransService>());
  return services;
}

}  // namespace testing_support

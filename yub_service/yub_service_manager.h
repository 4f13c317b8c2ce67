#ifndef YUB_SERVICE_YUB_SERVICE_MANAGER_H_
#define YUB_SERVICE_YUB_SERVICE_MANAGER_H_

namespace base {
namespace core {
class IService;
}
}  // namespace base

namespace yub {
namespace service {

// Which protocol services core 0 holds when. Each loader registers new
// service objects in a fixed order and answers false only when there is no
// core 0. Pre-login: host thread at start-up, core thread after a logout;
// post-login and chatroom: core thread, after a first (not re-) login.
bool LoadPreLoginServices();
bool LoadPostLoginServices();
bool LoadChatRoomService();

// Hands `service` to core 0. A refused service (no core, or its id already
// taken) is released here; otherwise the core owns it, and the answer is
// whether its OnLoad succeeded.
bool RegisterServiceOnCore(base::core::IService* service);

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_YUB_SERVICE_MANAGER_H_

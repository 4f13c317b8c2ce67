#ifndef YUB_SERVICE_YUB_SERVICE_MANAGER_H_
#define YUB_SERVICE_YUB_SERVICE_MANAGER_H_

#include <string>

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

// While the login of the account `uid` travels (core thread): makes the
// post-login services and opens their stores ahead on their owners' threads,
// changing no file, so that LoadPostLoginServices finds them ready when that
// login succeeds. Only for a returning account (its user folder exists), with
// no login standing and no post-login services loaded; otherwise nothing is
// made, and what was prepared for another account is dropped.
void PreparePostLoginServices(const std::string& uid);
// The prepared login did not come to loading them (failed, abandoned, logged
// out, cleaned up): the stores opened ahead are closed as if never opened and
// the services released. Any thread; nothing when nothing is prepared.
void DropPreparedPostLoginServices();

// Hands `service` to core 0. A refused service (no core, or its id already
// taken) is released here; otherwise the core owns it, and the answer is
// whether its OnLoad succeeded.
bool RegisterServiceOnCore(base::core::IService* service);

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_YUB_SERVICE_MANAGER_H_

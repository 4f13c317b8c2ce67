#ifndef YUB_CHATROOM_LIB_CHATROOM_LOGIN_MANAGER_H_
#define YUB_CHATROOM_LIB_CHATROOM_LOGIN_MANAGER_H_

// The login state of a room, the exit or pre-relogin of its core, and the
// process-wide proxy. Runs on the caller's thread except DoExit (the room's
// core thread); keeps no data of its own.

#include <cstdint>
#include <string>

#include "extension/memory/singleton.h"

namespace yub_chatroom {

class LoginManager : public nbase::Singleton<LoginManager, true> {
 public:
  // What the host is told of a room's login.
  static constexpr int kStateLogined = 1;
  static constexpr int kStateUnLogined = 2;

  ~LoginManager() override = default;

  // kStateLogined only when the room has a core that is logged in.
  int GetLoginState(int64_t room_id);

  // The process-wide proxy shared with the IM library and the HTTP client,
  // used by links opened afterwards: 0 clears it; HTTP (1) and SOCKS5 (6)
  // keep user and password; SOCKS4 (4) and SOCKS4A (5) drop them; other types
  // and ports outside 0..65535 change nothing. The host name is kept as given.
  void SetProxy(int type, const std::string& host, int port, const std::string& user,
                const std::string& password);

  // Posts DoExit to the room's core thread; nothing when it has no core.
  void Exit(int64_t room_id, int reason);
  // On the room's core thread: reason 1000 takes the link down for a relogin
  // (services stay); any other reason logs the core out (services unloaded).
  void DoExit(int64_t room_id, int reason);
  // A lost room may log in again only while it has a core, is not logged in
  // and its automatic relogin is on.
  bool ShouldRaiseRelogin(int64_t room_id);

 private:
  friend class nbase::Singleton<LoginManager, true>;
  LoginManager() = default;
};

}  // namespace yub_chatroom

#endif  // YUB_CHATROOM_LIB_CHATROOM_LOGIN_MANAGER_H_

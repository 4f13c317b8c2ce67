// What the recent-session manager asks of the talk road. The talk manager
// installs these with SessionManager::SetTalkHooks; until then a read
// acknowledgement is not sent (logged), the server is not asked to delete
// sessions, and no message counts as being sent.
#ifndef YUB_LIB_SESSION_SESSION_TALK_HOOKS_H_
#define YUB_LIB_SESSION_SESSION_TALK_HOOKS_H_

#include <functional>
#include <list>
#include <string>

#include "core/core/property.h"
#include "yub_service/service/session/session_def.h"

namespace yub {

struct SessionTalkHooks {
  // Sends the session read acknowledgement (type, id and msg_time of the
  // record); the talk road checks `sync_session_ack` and routes super teams.
  std::function<void(const service::SessionData& session)> set_session_ack;
  // Asks the server to delete its copy of these sessions (tag 0 type text,
  // tag 1 id); no answer comes back.
  std::function<void(const std::list<base::core::Property>& sessions)> del_remote_session_list;
  // True while the message with this client id is being sent.
  std::function<bool(const std::string& client_msg_id)> is_msg_sending;
};

}  // namespace yub

#endif  // YUB_LIB_SESSION_SESSION_TALK_HOOKS_H_

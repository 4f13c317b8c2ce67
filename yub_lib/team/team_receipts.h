// Read receipts of team messages that asked for them ("team_msg_ack": 1):
// receipts for messages the user read, the unread counts of the user's own
// messages (answered from the history's marks and the pushed counts where it
// can, else asked of the server), the read and unread members of one message,
// and the server's pushes of changed counts, reported as team events 2010 and
// 2011. Invoke methods run on the caller's thread (the count query on the
// message-log thread that reported the history); replies and pushes run on the
// core thread. The unread-count cache is shared between them under its lock.
// The super-team manager keeps one of its own for messages of service 21.
#ifndef YUB_LIB_TEAM_TEAM_RECEIPTS_H_
#define YUB_LIB_TEAM_TEAM_RECEIPTS_H_

#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <string>

#include <json/value.h>

#include "core/core/core_callback_param.h"
#include "extension/callback/weak_callback.h"
#include "extension/memory/singleton.h"
#include "yub_lib/team/team_kind.h"
#include "yub_service/service/msglog/msglog_def.h"
#include "yub_service/service/team/team_callback_param.h"

namespace yub {

class TeamReceipts : public nbase::SupportWeakCallback, public nbase::Singleton<TeamReceipts, true> {
 public:
  using EventCallback = service::TeamEventResultCallback;

  TeamReceipts() : TeamReceipts(PlainTeams()) {}
  explicit TeamReceipts(const TeamKind& kind) : kind_(kind) {}
  ~TeamReceipts() override = default;

  // Sends receipts for the messages of `msgs_json` (an array of message
  // JSON) that asked for them, came from others and were not acknowledged
  // yet; a message without a server id is skipped. `callback` hears 2010
  // with {"acked": [client ids], "skipped": [client ids without a server
  // id]}: 200, 414 for unusable input, 403 with receipts off, 20001 when not
  // logged in, or the server's code.
  void InvokeTeamMsgAck(const std::string& tid, const std::string& msgs_json, const EventCallback& callback);
  // The unread counts of the user's own team messages among `msgs` (the
  // history just reported to the host), to `callback` or else the registered
  // team-event callback as events 2010, one per team.
  void InvokeTeamMsgAckQueryCount(const std::list<service::MsgLog>& msgs, const EventCallback& callback);
  // The read and unread members of one of the user's messages, as event 2011
  // to `callback`.
  void InvokeTeamMsgAckQueryInfo(const std::string& tid, const std::string& msg_json, bool flag,
                                 const EventCallback& callback);
  // A pushed change of unread counts (a service::TeamMsgAckPropsParam);
  // core thread.
  void InvokeTeamMsgAckNotify(base::core::IAsynCallbackParam* param);

  // Forgets the pushed counts: they belong to the account that logs out.
  void ClearUnreadCounts();

  // Reply handlers (core thread).
  // `skipped`: the client ids the call left out for want of a server id.
  void CallbackTeamMsgAck(base::core::IAsynCallbackParam* param, const Json::Value& skipped);
  void CallbackTeamMsgAckQueryCount(base::core::IAsynCallbackParam* param);
  void CallbackTeamMsgAckQueryInfo(base::core::IAsynCallbackParam* param);

 private:
  // The pushed count of a client message id; false when none was pushed.
  bool CachedUnreadCount(const std::string& client_msg_id, int32_t& count);
  void CacheUnreadCount(const std::string& client_msg_id, int32_t count);

  // Answers `callback` (else the registered team-event callback of the
  // kind's manager) with event `id`.
  void RunEvent(int32_t code, service::NotificationId id, const std::string& tid, const Json::Value& data,
                const EventCallback& callback);
  void RunCountEvents(int32_t code, const std::map<std::string, Json::Value>& results,
                      const EventCallback& callback);
  void RunAckAnswer(int32_t code, const std::string& tid, const Json::Value& acked, const Json::Value& skipped,
                    const EventCallback& callback);

  const TeamKind& kind_;
  std::recursive_mutex cache_lock_;
  std::map<std::string, int32_t> unread_counts_;
};

}  // namespace yub

#endif  // YUB_LIB_TEAM_TEAM_RECEIPTS_H_

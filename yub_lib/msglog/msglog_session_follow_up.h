// What the history manager asks of the recent sessions and of the team
// manager after it changed the history. The recent-session and team managers
// install their own; the default answers as a store without sessions would:
// every message counts as unread, no message is a session's last, nothing
// else happens.
#ifndef YUB_LIB_MSGLOG_MSGLOG_SESSION_FOLLOW_UP_H_
#define YUB_LIB_MSGLOG_MSGLOG_SESSION_FOLLOW_UP_H_

#include <json/value.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "core/core/property.h"
#include "yub_service/service/msglog/msglog_def.h"

namespace yub {

// Called on the message-log thread (104); the session operations post their
// own work to the session thread and return at once.
class MsglogSessionFollowUp {
 public:
  virtual ~MsglogSessionFollowUp() = default;

  virtual bool CheckRecentSessionNeedCountUnreadBlock(const std::string& session_type, const std::string& session_id,
                                                      uint64_t msg_time) {
    (void)session_type, (void)session_id, (void)msg_time;
    return true;
  }
  virtual bool IsSessionLastMsg(const std::string& session_id, int32_t session_type, const std::string& msg_id) {
    (void)session_id, (void)session_type, (void)msg_id;
    return false;
  }
  virtual void UpdateRecentSessionMsgStatusAndTime(const std::string& session_id, int32_t session_type,
                                                   const std::string& msg_id, int32_t status, int64_t time) {
    (void)session_id, (void)session_type, (void)msg_id, (void)status, (void)time;
  }
  virtual void UpdateRecentSession(const base::core::Property& msg, int32_t unread_delta, bool notify,
                                   int32_t status) {
    (void)msg, (void)unread_delta, (void)notify, (void)status;
  }
  // A message given as message JSON (one the host stored without sending
  // it, or one being sent), read-only from here on.
  virtual void UpdateRecentSession(std::shared_ptr<const Json::Value> msg, int32_t badge, bool notify,
                                   int32_t status) {
    (void)msg, (void)badge, (void)notify, (void)status;
  }
  virtual void ClearRecentSession(const std::string& session_id, int32_t session_type) {
    (void)session_id, (void)session_type;
  }
  virtual void SetSessionMsgDeleted(int32_t session_type, const std::string& session_id) {
    (void)session_type, (void)session_id;
  }
  virtual void DeleteAllRecentSessionByType(int32_t session_type) { (void)session_type; }
  virtual void SetAllSessionMsgDeletedByType(int32_t session_type) { (void)session_type; }
  virtual void DeleteAllRecentSession() {}
  virtual void SetAllSessionMsgDeleted() {}
  virtual bool GetLastReadMsgTimestamp(int32_t session_type, const std::string& session_id, int64_t& out) {
    (void)session_type, (void)session_id;
    out = 0;
    return false;
  }
  virtual void UpdateUnreadCounts(const std::string& session_id, int32_t session_type, int32_t count) {
    (void)session_id, (void)session_type, (void)count;
  }
  // Team messages just reported to the host, for their read counts.
  virtual void InvokeTeamMsgAckQueryCount(const std::list<service::MsgLog>& team_msgs) { (void)team_msgs; }
};

}  // namespace yub

#endif  // YUB_LIB_MSGLOG_MSGLOG_SESSION_FOLLOW_UP_H_

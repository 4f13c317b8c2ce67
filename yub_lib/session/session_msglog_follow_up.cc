// The history manager's view of the recent sessions: each call becomes the
// matching SessionManager operation (session types travel as decimal text);
// the team messages it reported go to the read receipts for their counts.
#include "yub_lib/session/session_manager.h"
#include "yub_lib/team/team_receipts.h"

namespace yub {

namespace {

// Holds no state: the SessionManager is looked up afresh through Manager() for each forwarded
// call, so an instance depends on nothing captured when it was made.
class SessionFollowUp : public MsglogSessionFollowUp {
 public:
  // Here the session type arrives as text already and is passed on unchanged, unlike the calls
  // below that take it as a number.
  bool CheckRecentSessionNeedCountUnreadBlock(const std::string& session_type, const std::string& session_id,
                                              uint64_t msg_time) override {
    // The unsigned time becomes the manager's signed type; the value survives as long as it is
    // below 2^63.
    return Manager()->CheckRecentSessionNeedCountUnreadBlock(session_type, session_id, static_cast<int64_t>(msg_time));
  }
  bool IsSessionLastMsg(const std::string& session_id, int32_t session_type, const std::string& msg_id) override {
    return Manager()->IsSessionLastMsg(session_id, session_type, msg_id);
  }
  void UpdateRecentSessionMsgStatusAndTime(const std::string& session_id, int32_t session_type,
                                           const std::string& msg_id, int32_t status, int64_t time) override {
    Manager()->UpdateRecentSessionMsgStatusAndTime(session_id, session_type, msg_id, status, time);
  }
  void UpdateRecentSession(const base::core::Property& msg, int32_t unread_delta, bool notify,
                           int32_t status) override {
    Manager()->UpdateRecentSession(msg, unread_delta, notify, status);
  }
  void UpdateRecentSession(std::shared_ptr<const Json::Value> msg, int32_t badge, bool notify,
                           int32_t status) override {
    // The shared pointer is moved on, so the JSON is neither copied nor counted a second time
    // here.
    Manager()->UpdateRecentSession(std::move(msg), badge, notify, status);
  }
  void ClearRecentSession(const std::string& session_id, int32_t session_type) override {
    // The manager takes the id first and the type second here, while SetSessionMsgDeleted takes
    // them the other way round. Both are strings, so the compiler does not notice a swap; type 1
    // travels as "1".
    Manager()->ClearRecentSession(session_id, std::to_string(session_type));
  }
  void SetSessionMsgDeleted(int32_t session_type, const std::string& session_id) override {
    Manager()->SetSessionMsgDeleted(std::to_string(session_type), session_id);
  }
  void DeleteAllRecentSessionByType(int32_t session_type) override {
    Manager()->DeleteAllRecentSessionByType(std::to_string(session_type), nullptr);
  }
  void SetAllSessionMsgDeletedByType(int32_t session_type) override {
    Manager()->SetAllSessionMsgDeletedByType(std::to_string(session_type));
  }
  void DeleteAllRecentSession() override { Manager()->DeleteAllRecentSession(nullptr); }
  void SetAllSessionMsgDeleted() override { Manager()->SetAllSessionMsgDeleted(); }
  bool GetLastReadMsgTimestamp(int32_t session_type, const std::string& session_id, int64_t& out) override {
    // Nothing here sets `out`: when the manager returns false, the caller sees whatever the
    // manager left in it.
    return Manager()->GetLastReadMsgTimestamp(std::to_string(session_type), session_id, out);
  }
  void UpdateUnreadCounts(const std::string& session_id, int32_t session_type, int32_t count) override {
    Manager()->UpdateUnreadCounts(session_id, std::to_string(session_type), count);
  }
  void InvokeTeamMsgAckQueryCount(const std::list<service::MsgLog>& team_msgs) override {
    TeamReceipts::GetInstance()->InvokeTeamMsgAckQueryCount(team_msgs, nullptr);
  }

 private:
  static SessionManager* Manager() { return SessionManager::GetInstance(); }
};

}  // namespace

// Makes a new object on each call. The shared pointer remembers the concrete type it was made
// with, so it destroys a SessionFollowUp even when held through the interface.
std::shared_ptr<MsglogSessionFollowUp> SessionManager::MakeMsglogFollowUp() {
  return std::make_shared<SessionFollowUp>();
}

}  // namespace yub

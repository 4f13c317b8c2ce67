// The recent-session store `session_data.db`: a local service (id 43603) that
// never sends. Called from the session thread (105) and, for read
// acknowledgements, the core thread (2); every operation holds the store's
// recursive lock for its whole run.
#ifndef YUB_SERVICE_SERVICE_SESSION_SESSION_SERVICE_H_
#define YUB_SERVICE_SERVICE_SESSION_SESSION_SERVICE_H_

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "yub_service/db/biz_service_database.h"
#include "yub_service/service/msglog/bound_statement.h"
#include "yub_service/service/session/session_service_interface.h"
#include "yub_service/store_owning_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

class SessionService : public ISessionService, public BizServiceDatabase<SessionService>, public StoreOwningService {
 public:
  static constexpr char kFileName[] = "session_data.db";

  SessionService();
  ~SessionService() override;

  void Release() override { delete this; }
  bool OnLoad() override;
  bool OpenStore() override { return CreateDB(); }
  int64_t StoreThread() const override { return kThreadSessionIO; }
  int64_t BackupThread() const override { return StoreThread(); }
  void OnUnLoad() override;

  bool RunInTransaction(const TransactionWork& work) override;
  bool DeleteRecentSession(const std::string& id, const std::string& type) override;
  bool DeleteAllRecentSession() override;
  bool DeleteAllRecentSessionByType(const std::string& type) override;
  bool SetAllSessionMsgDeleted() override;
  bool SetAllSessionMsgDeletedByType(const std::string& type) override;
  bool WriteSessionData(const SessionFields& data) override;
  bool WriteSessionList(const std::list<SessionData>& list) override;
  bool UpdateSessionData(const SessionFields& data) override;
  bool UpdateSessionData(const std::map<std::string, SessionData>& sessions) override;
  bool UpdateSessionDataMsgStatusAndTime(const std::string& id, const std::string& type, const std::string& msg_id,
                                         int32_t status, int64_t time) override;
  bool ResetSessionDataUnreadCount(const std::string& id, const std::string& type) override;
  bool SetSessionDataRemovedFlag(const std::string& id, const std::string& type) override;
  bool QuerySessionDataById(const std::string& id, const std::string& type, SessionData& out) override;
  size_t QueryAllSessionData(std::vector<SessionData>& out, int32_t content_type) override;
  size_t QueryLastFewSessionData(std::vector<SessionData>& out, int32_t count) override;
  bool SetSessionTop(const std::string& type, const std::string& id, bool top) override;
  bool SetSessionExtendData(const std::string& type, const std::string& id, const std::string& data) override;

  bool OnBeforCreateDatabase(PretreatmentConfig& config) override;

 private:
  // Runs one prepared INSERT of a record; the SQLite result.
  int InsertRow(const SessionFields& data);
  // Runs the row UPDATE of a record; the SQLite result.
  int UpdateRow(const SessionFields& data);
  // SQLite answered OK, ROW or DONE.
  static bool Succeeded(int code);
  // Every row of a list query (with its LIMIT bound when given), skipping
  // rows without an id.
  size_t ReadList(const std::string& sql, const int64_t* limit, std::vector<SessionData>& out);
  bool DeleteThenVacuum(const std::string& sql, const std::string* type);

  // While RunInTransaction's work runs, the row UPDATE is prepared once and
  // run again for each record (parsing it was most of an update's cost).
  bool in_group_ = false;
  std::unique_ptr<BoundStatement> group_update_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_SESSION_SESSION_SERVICE_H_

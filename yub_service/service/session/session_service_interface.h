// What the recent-session manager may ask of the session store.
#ifndef YUB_SERVICE_SERVICE_SESSION_SESSION_SERVICE_INTERFACE_H_
#define YUB_SERVICE_SERVICE_SESSION_SESSION_SERVICE_INTERFACE_H_

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "core/core/service.h"
#include "core/core/service_id.h"
#include "yub_service/service/session/session_def.h"

namespace yub {
namespace service {

// Every operation answers true on success; updates of one row by key also
// succeed when no row has the key.
class ISessionService : public base::core::IService {
 public:
  static constexpr unsigned short kServiceId = base::core::SVID_YUB_SESSION;
  // Work run inside one transaction; `open` answers whether the transaction
  // still stands (see RunInTransaction).
  using TransactionWork = std::function<void(const std::function<bool()>& open)>;

  ISessionService() : base::core::IService(base::core::SVID_YUB_SESSION) {}

  // Runs `work` inside one transaction and commits it: the operations `work`
  // calls join the transaction. SQLite may end a transaction early (a full
  // disk, an I/O error); statements run after that would each commit alone,
  // so `work` asks `open` before each write. True when what `work` wrote
  // while `open` answered true is committed. A store without transactions
  // runs `work` with every operation committing on its own.
  virtual bool RunInTransaction(const TransactionWork& work) {
    work([] { return true; });
    return true;
  }

  virtual bool DeleteRecentSession(const std::string& id, const std::string& type) = 0;
  virtual bool DeleteAllRecentSession() = 0;
  virtual bool DeleteAllRecentSessionByType(const std::string& type) = 0;
  virtual bool SetAllSessionMsgDeleted() = 0;
  virtual bool SetAllSessionMsgDeletedByType(const std::string& type) = 0;
  virtual bool WriteSessionData(const SessionFields& data) = 0;
  virtual bool WriteSessionList(const std::list<SessionData>& list) = 0;
  virtual bool UpdateSessionData(const SessionFields& data) = 0;
  virtual bool UpdateSessionData(const std::map<std::string, SessionData>& sessions) = 0;
  // A time of 0 or less leaves msg_time alone; the message id is not used.
  virtual bool UpdateSessionDataMsgStatusAndTime(const std::string& id, const std::string& type,
                                                 const std::string& msg_id, int32_t status, int64_t time) = 0;
  virtual bool ResetSessionDataUnreadCount(const std::string& id, const std::string& type) = 0;
  virtual bool SetSessionDataRemovedFlag(const std::string& id, const std::string& type) = 0;
  // False (and `out` untouched) when no row has the key.
  virtual bool QuerySessionDataById(const std::string& id, const std::string& type, SessionData& out) = 0;
  // The content type does not narrow the result.
  virtual size_t QueryAllSessionData(std::vector<SessionData>& out, int32_t content_type) = 0;
  // Newest msg_time first; a negative count reads every row.
  virtual size_t QueryLastFewSessionData(std::vector<SessionData>& out, int32_t count) = 0;
  virtual bool SetSessionTop(const std::string& type, const std::string& id, bool top) = 0;
  virtual bool SetSessionExtendData(const std::string& type, const std::string& id, const std::string& data) = 0;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_SESSION_SESSION_SERVICE_INTERFACE_H_

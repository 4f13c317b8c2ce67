#ifndef YUB_LIB_HTTP_ULKLOG_MANAGER_H_
#define YUB_LIB_HTTP_ULKLOG_MANAGER_H_

#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>

#include "extension/callback/weak_callback.h"
#include "extension/memory/singleton.h"
#include "yub_service/service/ulklog/ulklog_service.h"

namespace yub {

// The upload log's asynchronous front: every read and write of the upload-log
// service runs on the universal I/O thread (103), in posting order, and
// answers there. Calls may come from any thread; an empty answer is allowed.
// The code of an answer is 200 when the store did it, else 0 (also before
// login, when there is no upload-log service).
class UlklogManager : public nbase::Singleton<UlklogManager, true>, public nbase::SupportWeakCallback {
 public:
  using RecordAnswer =
      std::function<void(int, const std::unique_ptr<std::string>&, const std::unique_ptr<service::UlkLog>&)>;
  using ListAnswer = std::function<void(int, const std::unique_ptr<std::list<service::UlkLog>>&)>;
  using WriteAnswer = std::function<void(int, const std::unique_ptr<std::string>&)>;

  ~UlklogManager() override = default;

  void QueryLogByUUIDAsync(const std::string& uuid, RecordAnswer answer);
  void QueryLogsAsync(const std::set<std::string>& uuids, ListAnswer answer);
  void WriteLogAsync(const service::UlkLog& record, WriteAnswer answer);
  void SetUlklogStatusAsync(const std::string& uuid, service::UlkLogStatus status, WriteAnswer answer);
  void SetUlklogUlkInfoAsync(const std::string& uuid, const std::string& text, WriteAnswer answer);
  void SetUlklogJsonExtAsync(const std::string& uuid, const std::string& text, WriteAnswer answer);
  void SetUlklogLocalExtAsync(const std::string& uuid, const std::string& text, WriteAnswer answer);

 private:
  // Runs `write` on thread 103 against the service; answers (code, uuid)
  // unless there is no core.
  void PostWrite(const std::string& uuid, std::function<bool(service::IUlklogService*)> write, WriteAnswer answer);
};

}  // namespace yub

#endif  // YUB_LIB_HTTP_ULKLOG_MANAGER_H_

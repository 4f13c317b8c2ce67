#ifndef NET_HTTP_URL_SESSION_MANAGER_H_
#define NET_HTTP_URL_SESSION_MANAGER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "net/http/curl_http_request.h"
#include "zorvane_export.h"

namespace nbase {
class FrameworkThread;
}

namespace net {

class CurlNetworkSessionManager;
class MessageLoopCurrentForUV;

// The HTTP transfer engine: one thread ("http_trans_thread") runs every
// transfer of the process.
class ZORVANE_EXPORT IURLSessionManager {
 public:
  virtual bool Init() = 0;
  // The request id, or kINVALID_SESSIONID when the engine did not take it.
  virtual uint32_t PostRequest(std::shared_ptr<CurlHttpRequest>& request) = 0;
  // Cancels a waiting or running request; it completes as failed.
  virtual void RemoveRequest(uint32_t id) = 0;
  virtual std::shared_ptr<CurlHttpRequest> GetRequestByID(uint32_t id) = 0;
  virtual ~IURLSessionManager() = default;
};

// Owns the transfer thread and the table from request id to record. Its
// methods may be called from any thread; transfers run on the transfer thread.
class ZORVANE_EXPORT URLSessionManager : public IURLSessionManager {
 public:
  URLSessionManager();
  // Stops the transfer thread; transfers still running end without completion.
  ~URLSessionManager() override;
  URLSessionManager(const URLSessionManager&) = delete;
  URLSessionManager& operator=(const URLSessionManager&) = delete;

  bool Init() override;
  uint32_t PostRequest(std::shared_ptr<CurlHttpRequest>& request) override;
  void RemoveRequest(uint32_t id) override;
  std::shared_ptr<CurlHttpRequest> GetRequestByID(uint32_t id) override;

  // Forgets the record's id; answers it, or kINVALID_SESSIONID.
  uint32_t RemoveSession(CurlHttpRequest* request);
  uint32_t RemoveSession(std::shared_ptr<CurlHttpRequest>& request) {
    return RemoveSession(request.get());
  }
  void DestroyThreads();
  // True on the transfer thread while it runs.
  bool IsTransferThread() const;

 private:
  struct RequestTable;

  void DoRemoveRequest(uint32_t id);

  // Shared with the release hooks of submitted records, which may run after
  // this object is gone.
  std::shared_ptr<RequestTable> table_;
  std::unique_ptr<nbase::FrameworkThread> thread_;
  // Made and destroyed on the transfer thread, used only there.
  std::unique_ptr<CurlNetworkSessionManager> transfer_manager_;
};

// The process-wide engine: made by the first call, it lives while somebody
// holds the returned reference; empty when its thread cannot start.
ZORVANE_EXPORT std::shared_ptr<IURLSessionManager> GlobalURLSessionManager();
// A separate engine, not the process-wide one.
ZORVANE_EXPORT std::shared_ptr<IURLSessionManager> CreateURLSessionManager();
// On the process-wide engine; kINVALID_SESSIONID / nothing / empty without one.
ZORVANE_EXPORT uint32_t GlobalPostRequest(std::shared_ptr<CurlHttpRequest>& request);
ZORVANE_EXPORT void GlobalRemoveRequest(int id);
ZORVANE_EXPORT std::shared_ptr<CurlHttpRequest> GlobalGetRequestByID(int id);

}  // namespace net

#endif  // NET_HTTP_URL_SESSION_MANAGER_H_

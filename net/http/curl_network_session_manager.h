#ifndef NET_HTTP_CURL_NETWORK_SESSION_MANAGER_H_
#define NET_HTTP_CURL_NETWORK_SESSION_MANAGER_H_

#include <cstdint>
#include <list>
#include <memory>
#include <set>

#include "net/http/curl_network_session.h"
#include "net/http/message_pump_for_uv.h"
#include "zorvane_export.h"

typedef void CURLM;

namespace net {

class MessageLoopCurrentForUV;

// Drives the libcurl multi handle: queue, start, socket and timer callbacks,
// completion and removal. Lives on the HTTP transfer thread and is used only
// there; it is made by the thread's start-up and destroyed by its clean-up.
class ZORVANE_EXPORT CurlNetworkSessionManager {
 public:
  static constexpr size_t kMaxRunning = 63;

  explicit CurlNetworkSessionManager(std::weak_ptr<MessageLoopCurrentForUV> loop);
  // Transfers still running or waiting are dropped without completion.
  ~CurlNetworkSessionManager();
  CurlNetworkSessionManager(const CurlNetworkSessionManager&) = delete;
  CurlNetworkSessionManager& operator=(const CurlNetworkSessionManager&) = delete;

  // Makes the easy handle and queues the transfer; it starts as soon as fewer
  // than kMaxRunning run. A transfer that cannot be prepared gets OnError and
  // no completion.
  void AddSession(const std::shared_ptr<CurlNetworkSession>& session);
  // Cancels a waiting or running transfer: it completes at once as failed.
  void RemoveSession(CurlNetworkSession* session);

  size_t running_count() const { return running_.size(); }
  size_t waiting_count() const { return waiting_.size(); }

  // The result a transfer completes with when a socket action of the multi
  // handle fails.
  static constexpr int kSocketActionFailed = 93;
  // The multi handle's socket action; a test replaces it to make it fail
  // (null restores libcurl's own). Set while no transfer runs.
  // Same arguments and result (a CURLMcode) as curl_multi_socket_action.
  using SocketAction = int (*)(CURLM* multi, int socket, int mask, int* running);
  static void SetSocketActionForTesting(SocketAction action);

 private:
  class CurlWatcher;

  static int CurlSocketEventCB(CURL* easy, int s, int what, void* manager, void* watcher);
  static int CurlTimerCB(CURLM* multi, long timeout_ms, void* manager);

  void DoInit();
  void StartNextSession();
  void OnSocketEvent(CurlWatcher* watcher, int fd, MessagePumpForUV::Event events, bool error);
  void PerformMultiSocketAction(int fd, int mask, CurlNetworkSession* session);
  void CheckMultiRunningStatus();
  void SetTimeout(long timeout_ms);
  void OnTimeout(uint64_t generation);
  void PerformTimeoutAction();
  void CancelTimeout() { ++timer_generation_; }
  void EndSession(const std::shared_ptr<CurlNetworkSession>& session);
  void DoRemoveSession(const std::shared_ptr<CurlNetworkSession>& session);
  void CloseWatcher(CurlWatcher* watcher);
  std::shared_ptr<CurlNetworkSession> FindRunning(CurlNetworkSession* session) const;
  void PostTask(std::function<void()> task, int64_t delay_ms = 0);

  int running_count_ = 0;
  CURLM* multi_ = nullptr;
  // A pending time-out task runs only while the generation it was posted
  // with is current; bumping it cancels that task and no other.
  uint64_t timer_generation_ = 0;
  std::set<std::shared_ptr<CurlNetworkSession>> running_;
  std::list<std::shared_ptr<CurlNetworkSession>> waiting_;
  std::set<CurlWatcher*> watchers_;
  std::weak_ptr<MessageLoopCurrentForUV> loop_;
  // Guards the tasks this manager posts to itself; they outlive it in the
  // queue only when the thread stops.
  std::shared_ptr<bool> alive_;
};

}  // namespace net

#endif  // NET_HTTP_CURL_NETWORK_SESSION_MANAGER_H_

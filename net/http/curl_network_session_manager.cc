#include "net/http/curl_network_session_manager.h"

#include <atomic>

#include <curl/curl.h>

#include "base/location.h"
#include "net/http/http_log.h"
#include "net/http/message_loop_current_for_uv.h"

namespace net {

namespace {

CurlNetworkSession* SessionOf(CURL* easy) {
  char* priv = nullptr;
  if (!easy || curl_easy_getinfo(easy, CURLINFO_PRIVATE, &priv) != CURLE_OK) return nullptr;
  return reinterpret_cast<CurlNetworkSession*>(priv);
}

}  // namespace

// Watches one socket that libcurl asked for. Sockets belong to connections,
// not to transfers (a kept-alive connection serves several), so the watcher
// only remembers the last transfer for its log lines.
class CurlNetworkSessionManager::CurlWatcher : public MessagePumpForUV::Watcher {
 public:
  CurlWatcher(int fd, CurlNetworkSessionManager* manager)
      : MessagePumpForUV::Watcher(fd, true), manager_(manager) {}

  void OnNotification(int fd, MessagePumpForUV::Event events, bool error) override {
    manager_->OnSocketEvent(this, fd, events, error);
  }

  CurlNetworkSession* session = nullptr;  // for logs only; never dereferenced

 private:
  ~CurlWatcher() override = default;
  CurlNetworkSessionManager* const manager_;
};

CurlNetworkSessionManager::CurlNetworkSessionManager(std::weak_ptr<MessageLoopCurrentForUV> loop)
    : loop_(std::move(loop)), alive_(std::make_shared<bool>(true)) {
  DoInit();
}

CurlNetworkSessionManager::~CurlNetworkSessionManager() {
  alive_.reset();
  // Tearing transfers out makes libcurl report socket removals, which close
  // their watchers while the loop still exists.
  for (const auto& session : running_) {
    if (multi_ && session->easy_handle()) curl_multi_remove_handle(multi_, session->easy_handle());
  }
  running_.clear();
  waiting_.clear();
  if (multi_) curl_multi_cleanup(multi_);
  multi_ = nullptr;
  for (CurlWatcher* watcher : std::set<CurlWatcher*>(watchers_)) CloseWatcher(watcher);
}

void CurlNetworkSessionManager::DoInit() {
  multi_ = curl_multi_init();
  if (!multi_) {
    HttpLog(kHttpLogErr, "[net][http] Create multi handle failed");
    return;
  }
  curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlNetworkSessionManager::CurlSocketEventCB);
  curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlNetworkSessionManager::CurlTimerCB);
  curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
  // The queue above keeps at most kMaxRunning transfers in the multi handle;
  // libcurl keeps at most as many idle connections. Its limit on all
  // connections is not used: a transfer it cannot connect under that limit is
  // parked until another transfer ends, which may never happen.
  curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, static_cast<long>(kMaxRunning));
}

void CurlNetworkSessionManager::PostTask(std::function<void()> task, int64_t delay_ms) {
  auto loop = loop_.lock();
  if (!loop) return;
  std::weak_ptr<bool> alive = alive_;
  base::Closure guarded = [alive, task = std::move(task)] {
    if (alive.lock()) task();
  };
  auto runner = loop->GetUVMessageLoopTaskRunner();
  if (!runner) return;
  if (delay_ms > 0) {
    runner->PostDelayedTask(FROM_HERE, std::move(guarded), base::TimeDelta::FromMilliseconds(delay_ms));
  } else {
    runner->PostTask(FROM_HERE, std::move(guarded));
  }
}

void CurlNetworkSessionManager::AddSession(const std::shared_ptr<CurlNetworkSession>& session) {
  if (!session || session->easy_handle()) {
    HttpLog(kHttpLogWar, "[net][http] 0x{0} is not nullptr or already managed",
            static_cast<const void*>(session.get()));
    return;
  }
  HttpLog(kHttpLogApp, "[net][http] AddSession ID {0}", session->id());
  if (!session->CreateCurlEasyHandle() || !multi_) {
    // Fail it rather than leave the caller waiting: destroying an easy handle
    // that was made completes the record (without one there is nothing to
    // complete).
    session->OnError();
    session->DestroyCurlEasyHandle();
    return;
  }
  CURL* easy = session->easy_handle();
  curl_easy_setopt(easy, CURLOPT_VERBOSE, 0L);
  curl_easy_setopt(easy, CURLOPT_PRIVATE, session.get());
  waiting_.push_back(session);
  session->OnRegistered();
  StartNextSession();
}

void CurlNetworkSessionManager::StartNextSession() {
  while (running_.size() < kMaxRunning && !waiting_.empty()) {
    std::shared_ptr<CurlNetworkSession> session = waiting_.front();
    waiting_.pop_front();
    running_.insert(session);
    CURLMcode rc = curl_multi_add_handle(multi_, session->easy_handle());
    if (rc != CURLM_OK) {
      HttpLog(kHttpLogErr, "[net][http] Add easy handle failed{0}", static_cast<int>(rc));
      DoRemoveSession(session);
    }
  }
}

void CurlNetworkSessionManager::RemoveSession(CurlNetworkSession* session) {
  for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
    if (it->get() == session) {
      std::shared_ptr<CurlNetworkSession> waiting = *it;
      waiting_.erase(it);
      waiting->DestroyCurlEasyHandle();
      HttpLog(kHttpLogApp, "[net][http] RemoveSession ID {0}", waiting->id());
      return;
    }
  }
  if (auto running = FindRunning(session)) DoRemoveSession(running);
}

std::shared_ptr<CurlNetworkSession> CurlNetworkSessionManager::FindRunning(
    CurlNetworkSession* session) const {
  for (const auto& running : running_) {
    if (running.get() == session) return running;
  }
  return nullptr;
}

void CurlNetworkSessionManager::DoRemoveSession(const std::shared_ptr<CurlNetworkSession>& session) {
  auto it = running_.find(session);
  if (it != running_.end()) {
    // Keep the transfer alive through its completion.
    std::shared_ptr<CurlNetworkSession> keep = *it;
    running_.erase(it);
    curl_multi_remove_handle(multi_, keep->easy_handle());
    keep->DestroyCurlEasyHandle();
    HttpLog(kHttpLogApp, "[net][http] RemoveSession ID {0}", keep->id());
  }
  StartNextSession();
}

void CurlNetworkSessionManager::EndSession(const std::shared_ptr<CurlNetworkSession>& session) {
  if (session->result_code() != 0) {
    session->OnError();
  } else {
    session->OnTransferDone();
  }
  DoRemoveSession(session);
}

int CurlNetworkSessionManager::CurlSocketEventCB(CURL* easy, int s, int what, void* manager,
                                                 void* watcher_ptr) {
  auto* self = static_cast<CurlNetworkSessionManager*>(manager);
  auto* watcher = static_cast<CurlWatcher*>(watcher_ptr);
  CurlNetworkSession* session = SessionOf(easy);
  HttpLog(kHttpLogPro, "[net][http]cURL action {0}, #0x{1}/{2}", what,
          static_cast<const void*>(session), s);
  if (what == CURL_POLL_REMOVE) {
    // Whatever transfer (or none: libcurl's own connection upkeep) the socket
    // served, its watcher goes now, before libcurl may close the descriptor.
    if (watcher) {
      curl_multi_assign(self->multi_, s, nullptr);
      self->CloseWatcher(watcher);
      HttpLog(kHttpLogPro, "[net][http] cURL will remove #0x{0}/{1}",
              static_cast<const void*>(session), s);
    }
    return 0;
  }
  if (what != CURL_POLL_IN && what != CURL_POLL_OUT && what != CURL_POLL_INOUT) return 0;
  if (!watcher) {
    watcher = new CurlWatcher(s, self);
    self->watchers_.insert(watcher);
    curl_multi_assign(self->multi_, s, watcher);
  }
  watcher->session = session;
  auto loop = self->loop_.lock();
  if (!loop || !loop->WatchFileDescriptor(watcher, static_cast<MessagePumpForUV::Event>(what))) {
    curl_multi_assign(self->multi_, s, nullptr);
    self->CloseWatcher(watcher);
  }
  return 0;
}

void CurlNetworkSessionManager::CloseWatcher(CurlWatcher* watcher) {
  if (watchers_.erase(watcher)) watcher->CloseAndAutoRelease();
}

void CurlNetworkSessionManager::OnSocketEvent(CurlWatcher* watcher, int fd,
                                              MessagePumpForUV::Event events, bool error) {
  HttpLog(kHttpLogPro, "[net][http] Event {0}, #0x{1}/{2}", static_cast<int>(events),
          static_cast<const void*>(watcher->session), fd);
  const int mask = error ? CURL_CSELECT_ERR
                         : (static_cast<int>(events) & (CURL_CSELECT_IN | CURL_CSELECT_OUT));
  PerformMultiSocketAction(fd, mask, watcher->session);
}

namespace {
std::atomic<CurlNetworkSessionManager::SocketAction> g_socket_action{nullptr};
}  // namespace

void CurlNetworkSessionManager::SetSocketActionForTesting(SocketAction action) { g_socket_action = action; }

void CurlNetworkSessionManager::PerformMultiSocketAction(int fd, int mask,
                                                         CurlNetworkSession* session) {
  const SocketAction action = g_socket_action.load();
  const CURLMcode rc = action ? static_cast<CURLMcode>(action(multi_, fd, mask, &running_count_))
                              : curl_multi_socket_action(multi_, fd, mask, &running_count_);
  CheckMultiRunningStatus();
  // Ending transfers may have started waiting ones (and armed a time-out for
  // them): only an empty engine drops its time-out.
  if (running_.empty()) {
    HttpLog(kHttpLogPro, "[net][http] The last transfer done, kill timeout");
    CancelTimeout();
  }
  if (rc != CURLM_OK && rc != CURLM_CALL_MULTI_PERFORM) {
    HttpLog(kHttpLogErr, "[net][http] Socket action failed: {0}", static_cast<int>(rc));
    if (auto running = FindRunning(session)) {
      running->set_result_code(kSocketActionFailed);
      std::weak_ptr<CurlNetworkSession> weak = running;
      PostTask([this, weak] {
        if (auto s = weak.lock()) {
          if (running_.count(s)) EndSession(s);
        }
      });
    }
  }
}

void CurlNetworkSessionManager::CheckMultiRunningStatus() {
  int pending = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi_, &pending)) {
    if (msg->msg != CURLMSG_DONE) continue;
    CurlNetworkSession* raw = SessionOf(msg->easy_handle);
    std::shared_ptr<CurlNetworkSession> session = FindRunning(raw);
    if (!session) continue;
    const int result = msg->data.result;
    session->set_result_code(result);
    if (result != 0) {
      HttpLog(kHttpLogErr, "[net][http] #0x{0} error {1}, {2} running",
              static_cast<const void*>(raw), result, running_count_);
    }
    EndSession(session);
  }
}

int CurlNetworkSessionManager::CurlTimerCB(CURLM*, long timeout_ms, void* manager) {
  HttpLog(kHttpLogPro, "[net][http]cURL set timeout: {0}", timeout_ms);
  static_cast<CurlNetworkSessionManager*>(manager)->SetTimeout(timeout_ms);
  return 0;
}

void CurlNetworkSessionManager::SetTimeout(long timeout_ms) {
  CancelTimeout();
  // libcurl forbids driving the multi handle from inside its own callback, so
  // even an immediate time-out goes through a task. -1 (no time-out wanted)
  // still gets one action a second later, a cheap guard against a lost wake-up.
  // libcurl truncates its wait to whole milliseconds; waking before its
  // deadline would find nothing expired, and libcurl does not ask again for a
  // deadline it already gave: one more millisecond keeps it from being lost.
  const uint64_t generation = timer_generation_;
  const int64_t delay = timeout_ms < 0 ? 1000 : (timeout_ms == 0 ? 0 : timeout_ms + 1);
  PostTask([this, generation] { OnTimeout(generation); }, delay);
}

void CurlNetworkSessionManager::OnTimeout(uint64_t generation) {
  if (generation != timer_generation_) return;
  PerformTimeoutAction();
}

void CurlNetworkSessionManager::PerformTimeoutAction() {
  const uint64_t generation = timer_generation_;
  CURLMcode rc = curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running_count_);
  if (rc == CURLM_OK) {
    CheckMultiRunningStatus();
  } else {
    HttpLog(kHttpLogErr, "[net][http] Timeout action failed: {0}", static_cast<int>(rc));
  }
  // When libcurl set no new deadline during the action, its current one still
  // stands and must stay armed.
  long next_ms = -1;
  if (generation == timer_generation_ && !running_.empty() &&
      curl_multi_timeout(multi_, &next_ms) == CURLM_OK && next_ms >= 0) {
    SetTimeout(next_ms);
  }
}

}  // namespace net

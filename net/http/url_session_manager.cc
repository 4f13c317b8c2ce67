#include "net/http/url_session_manager.h"

#include "base/location.h"
#include "base/threading/thread.h"
#include "net/http/curl_network_session_manager.h"
#include "net/http/http_log.h"
#include "net/http/message_loop_current_for_uv.h"

namespace net {

struct URLSessionManager::RequestTable {
  struct Entry {
    CurlHttpRequest* raw;  // identifies the record also while it is destroyed
    std::weak_ptr<CurlHttpRequest> weak;
  };
  std::mutex lock;
  std::map<uint32_t, Entry> requests;
  // Set by the transfer thread while it runs; empty means no engine.
  std::shared_ptr<MessageLoopCurrentForUV> loop;

  // Never takes a strong reference under the lock: dropping it there could
  // destroy the record, whose release hook comes back here.
  uint32_t Erase(CurlHttpRequest* request) {
    const uint32_t id = request->id();
    std::lock_guard<std::mutex> guard(lock);
    auto it = requests.find(id);
    if (it == requests.end() || it->second.raw != request) return CurlNetworkSession::kINVALID_SESSIONID;
    requests.erase(it);
    return id;
  }
};

// The HTTP transfer thread: its loop runs on libuv, and its transfer manager
// exists from the thread's start-up to its clean-up.
class URLSessionManager::TransferThread : public base::Thread {
 public:
  explicit TransferThread(std::shared_ptr<RequestTable> table)
      : base::Thread("http_trans_thread"), table_(std::move(table)) {}
  ~TransferThread() override { Stop(); }

  // Transfer thread only.
  CurlNetworkSessionManager* manager() const { return manager_.get(); }

 protected:
  void Init() override {
    auto loop = MessageLoopCurrentForUV::Get();
    manager_ = std::make_unique<CurlNetworkSessionManager>(loop);
    std::lock_guard<std::mutex> guard(table_->lock);
    table_->loop = std::move(loop);
  }

  void CleanUp() override {
    std::shared_ptr<MessageLoopCurrentForUV> loop;
    {
      std::lock_guard<std::mutex> guard(table_->lock);
      loop.swap(table_->loop);
    }
    // Ends running transfers while the libuv loop still exists, so their
    // socket watchers can close.
    manager_.reset();
  }

 private:
  std::shared_ptr<RequestTable> table_;
  std::unique_ptr<CurlNetworkSessionManager> manager_;
};

URLSessionManager::URLSessionManager() : table_(std::make_shared<RequestTable>()) {}

URLSessionManager::~URLSessionManager() { DestroyThreads(); }

bool URLSessionManager::Init() {
  if (!thread_) thread_ = std::make_unique<TransferThread>(table_);
  if (thread_->IsRunning()) return true;
  base::Thread::Options options;
  options.message_loop_type = base::MessageLoop::TYPE_CUSTOM;
  options.message_pump_factory = &CreateMessagePumpForUV;
  if (!thread_->StartWithOptions(options)) return false;
  return thread_->WaitUntilThreadStarted();
}

void URLSessionManager::DestroyThreads() { thread_.reset(); }

uint32_t URLSessionManager::PostRequest(std::shared_ptr<CurlHttpRequest>& request) {
  if (!request) return CurlNetworkSession::kINVALID_SESSIONID;
  std::shared_ptr<MessageLoopCurrentForUV> loop;
  {
    std::lock_guard<std::mutex> guard(table_->lock);
    loop = table_->loop;
  }
  // Without a running transfer thread the record could never run or call
  // back: refuse it so the caller knows.
  if (!loop) return CurlNetworkSession::kINVALID_SESSIONID;
  scoped_refptr<base::SingleThreadTaskRunner> runner = loop->GetUVMessageLoopTaskRunner();
  if (!request->has_callback_runner()) {
    request->set_callback_runner([runner](std::function<void()> task) {
      runner->PostTask(FROM_HERE, std::move(task));
    });
  }
  const uint32_t id = request->id();
  {
    std::lock_guard<std::mutex> guard(table_->lock);
    table_->requests[id] = RequestTable::Entry{request.get(), request};
  }
  std::weak_ptr<RequestTable> weak_table = table_;
  request->attach_release([weak_table](CurlHttpRequest* record) {
    if (auto table = weak_table.lock()) table->Erase(record);
  });
  TransferThread* thread = thread_.get();
  std::shared_ptr<CurlHttpRequest> record = request;
  const bool posted = runner->PostTask(FROM_HERE, [thread, record] {
    if (CurlNetworkSessionManager* manager = thread->manager()) manager->AddSession(record);
  });
  if (!posted) {
    RemoveSession(request.get());
    return CurlNetworkSession::kINVALID_SESSIONID;
  }
  return id;
}

void URLSessionManager::RemoveRequest(uint32_t id) {
  std::shared_ptr<MessageLoopCurrentForUV> loop;
  {
    std::lock_guard<std::mutex> guard(table_->lock);
    loop = table_->loop;
  }
  if (!loop) return;
  // Posted behind the request's own submission task, so a record removed right
  // after its submission is already queued when this runs.
  loop->GetUVMessageLoopTaskRunner()->PostTask(FROM_HERE, [this, id] { DoRemoveRequest(id); });
}

void URLSessionManager::DoRemoveRequest(uint32_t id) {
  std::shared_ptr<CurlHttpRequest> request = GetRequestByID(id);
  if (!request) return;
  if (CurlNetworkSessionManager* manager = thread_->manager()) manager->RemoveSession(request.get());
  RemoveSession(request.get());
}

std::shared_ptr<CurlHttpRequest> URLSessionManager::GetRequestByID(uint32_t id) {
  std::lock_guard<std::mutex> guard(table_->lock);
  auto it = table_->requests.find(id);
  if (it == table_->requests.end()) return nullptr;
  std::shared_ptr<CurlHttpRequest> request = it->second.weak.lock();
  if (!request) table_->requests.erase(it);
  return request;
}

uint32_t URLSessionManager::RemoveSession(CurlHttpRequest* request) {
  return request ? table_->Erase(request) : CurlNetworkSession::kINVALID_SESSIONID;
}

namespace {

std::mutex g_manager_mutex;
std::weak_ptr<IURLSessionManager>& GlobalManagerSlot() {
  static auto* slot = new std::weak_ptr<IURLSessionManager>;
  return *slot;
}

std::shared_ptr<IURLSessionManager> CurrentGlobalManager() {
  std::lock_guard<std::mutex> guard(g_manager_mutex);
  return GlobalManagerSlot().lock();
}

}  // namespace

std::shared_ptr<IURLSessionManager> CreateURLSessionManager() {
  auto manager = std::make_shared<URLSessionManager>();
  if (!manager->Init()) return nullptr;
  return manager;
}

std::shared_ptr<IURLSessionManager> GlobalURLSessionManager() {
  std::lock_guard<std::mutex> guard(g_manager_mutex);
  if (auto existing = GlobalManagerSlot().lock()) return existing;
  auto manager = CreateURLSessionManager();
  if (manager) GlobalManagerSlot() = manager;
  return manager;
}

uint32_t GlobalPostRequest(std::shared_ptr<CurlHttpRequest>& request) {
  auto manager = CurrentGlobalManager();
  return manager ? manager->PostRequest(request) : CurlNetworkSession::kINVALID_SESSIONID;
}

void GlobalRemoveRequest(int id) {
  if (auto manager = CurrentGlobalManager()) manager->RemoveRequest(static_cast<uint32_t>(id));
}

std::shared_ptr<CurlHttpRequest> GlobalGetRequestByID(int id) {
  auto manager = CurrentGlobalManager();
  return manager ? manager->GetRequestByID(static_cast<uint32_t>(id)) : nullptr;
}

}  // namespace net

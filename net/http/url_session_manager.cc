#include "net/http/url_session_manager.h"

#include <thread>

#include "base/location.h"
#include "extension/thread/framework_thread.h"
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

URLSessionManager::URLSessionManager() : table_(std::make_shared<RequestTable>()) {}

URLSessionManager::~URLSessionManager() { DestroyThreads(); }

bool URLSessionManager::Init() {
  if (!thread_) {
    thread_ = std::make_unique<nbase::FrameworkThread>("http_trans_thread");
    // Both hooks run on the transfer thread: the transfer manager lives from
    // the thread's start-up to its clean-up, and ends running transfers while
    // the libuv loop still exists, so their socket watchers can close.
    thread_->RegisterInitCallback([this] {
      auto loop = MessageLoopCurrentForUV::Get();
      transfer_manager_ = std::make_unique<CurlNetworkSessionManager>(loop);
      std::lock_guard<std::mutex> guard(table_->lock);
      table_->loop = std::move(loop);
    });
    thread_->RegisterCleanupCallback([this] {
      std::shared_ptr<MessageLoopCurrentForUV> loop;
      {
        std::lock_guard<std::mutex> guard(table_->lock);
        loop.swap(table_->loop);
      }
      transfer_manager_.reset();
    });
  }
  if (thread_->IsRunning()) return true;
  base::Thread::Options options;
  options.message_loop_type = base::MessageLoop::TYPE_CUSTOM;
  options.message_pump_factory = &CreateMessagePumpForUV;
  if (!thread_->StartWithOptions(options)) return false;
  return thread_->WaitUntilThreadStarted();
}

void URLSessionManager::DestroyThreads() { thread_.reset(); }

bool URLSessionManager::IsTransferThread() const {
  if (!thread_) return false;
  scoped_refptr<base::SingleThreadTaskRunner> runner = thread_->task_runner();
  return runner && runner->BelongsToCurrentThread();
}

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
  std::shared_ptr<CurlHttpRequest> record = request;
  // Tasks on the transfer thread run only while the thread (and so this
  // object, which stops it before it goes) exists.
  const bool posted = runner->PostTask(FROM_HERE, [this, record] {
    if (transfer_manager_) transfer_manager_->AddSession(record);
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
  if (transfer_manager_) transfer_manager_->RemoveSession(request.get());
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
  // Destroying the engine stops and joins its transfer thread, which that
  // thread cannot do for itself: a last reference dropped there (a callback
  // holding the engine, say) hands the destruction to a helper thread, which
  // waits until the transfer thread has finished its task and ended.
  std::shared_ptr<URLSessionManager> manager(new URLSessionManager, [](URLSessionManager* engine) {
    if (engine->IsTransferThread()) {
      std::thread([engine] { delete engine; }).detach();
      return;
    }
    delete engine;
  });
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

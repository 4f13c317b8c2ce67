#include "core/core/yub_core_impl.h"

#include <cassert>
#include <cinttypes>
#include <cstdio>
#include <exception>
#include <limits>
#include <vector>

#include "core/core/command.h"
#include "core/core/compress_info.h"
#include "core/core/frequency_controller.h"
#include "core/core/global_config.h"
#include "core/core/resendable_reqeust_queue.h"
#include "core/core/result_code.h"
#include "core/core/send_before_login.h"
#include "core/core/service_id.h"
#include "core/core/system_info.h"
#include "core/core/yub_task.h"
#include "extension/log/log.h"
#include "extension/thread/framework_thread.h"
#include "extension/thread/thread_checker.h"
#include "extension/thread/thread_manager.h"
#include "extension/timer/timer.h"

namespace base {
namespace core {

namespace {

constexpr int64_t kThreadLinkOffset = 1;
constexpr int64_t kThreadCoreOffset = 2;
constexpr uint8_t kPartialAnswerSid = SVID_YUB_SUPER_TEAM;
constexpr uint8_t kPartialAnswerCid = 113;

void LogDroppedFrame(const LinkFrame& frame, const char* why) {
  YLOG_ERR("Drop frame SID {0} CID {1} SER {2}: body cannot be read ({3})")
      << frame.sid << frame.cid << frame.ser << std::string(why);
}

// Runs a service's handling of one frame. Every byte of a frame comes from the
// server, and a body that ends early or whose lengths run past its end throws
// while a service reads it: that frame is logged and dropped, and false is
// answered, so one malformed frame never ends the process and the next one is
// handled. A waitable request whose answer was dropped so stays in the table
// and ends with its time-out, like an answer that never came.
template <typename Handle>
bool HandleGuarded(const LinkFrame& frame, Handle&& handle) {
  try {
    handle();
    return true;
  } catch (const std::exception& e) {
    LogDroppedFrame(frame, e.what());
  } catch (...) {
    LogDroppedFrame(frame, "not a standard exception");
  }
  return false;
}

std::mutex& LinkServiceFactoryLock() {
  static std::mutex lock;
  return lock;
}

LinkServiceFactory& LinkServiceFactorySlot() {
  static LinkServiceFactory factory;
  return factory;
}

LinkServiceFactory CurrentLinkServiceFactory() {
  std::lock_guard<std::mutex> guard(LinkServiceFactoryLock());
  return LinkServiceFactorySlot();
}

void StopThreads(CoreThreadList threads) {
  for (auto& thread : threads) {
    if (thread)
      thread->Stop();
  }
}

}  // namespace

void SetLinkServiceFactory(LinkServiceFactory factory) {
  std::lock_guard<std::mutex> guard(LinkServiceFactoryLock());
  LinkServiceFactorySlot() = std::move(factory);
}

bool HasLinkServiceFactory() { return static_cast<bool>(CurrentLinkServiceFactory()); }

YubCore_Impl::YubCore_Impl(short core_id, const std::string& thread_name,
                           CoreExternCallbacks callbacks)
    : core_id_(core_id), callbacks_(std::move(callbacks)) {
  core_thread_.reset(base::extension::CreateFrameworkThread(CoreThreadId(), thread_name));
}

int64_t YubCore_Impl::CoreThreadId() const {
  return static_cast<int64_t>(core_id_) * 1000 + kThreadCoreOffset;
}

int64_t YubCore_Impl::LinkThreadId() const {
  return static_cast<int64_t>(core_id_) * 1000 + kThreadLinkOffset;
}

YubCore_Impl::~YubCore_Impl() {
  Cleanup();
}

void YubCore_Impl::SetTiming(const CoreTiming& timing) {
  timing_ = timing;
  waitables_.SetClock(timing.clock);
}

std::shared_ptr<YubCore_Impl> YubCore_Impl::SelfImpl() {
  return std::static_pointer_cast<YubCore_Impl>(shared_from_this());
}

std::shared_ptr<IYubCore> YubCore_Impl::Self() {
  return SelfImpl();
}

ILinkService* YubCore_Impl::link_service() {
  std::lock_guard<std::mutex> guard(services_lock_);
  return link_service_;
}

// ---------------------------------------------------------------------------
// Start-up, logout, clean-up

void YubCore_Impl::Init(bool wait) {
  {
    auto queue = std::make_shared<ResendableRequestQueue>(std::weak_ptr<IYubCore>(Self()),
                                                          timing_.clock, timing_.resend_scan);
    std::lock_guard<std::mutex> guard(resend_lock_);
    resend_queue_.swap(queue);
  }
  if (!core_thread_->Start())
    YLOG_ERR("Core {0}: core thread did not start") << core_id_;
  if (wait) {
    core_thread_->WaitUntilThreadStarted();
    StartThreadGlobal();
  }
  InitCoreParams(false);
}

void YubCore_Impl::StartThreadGlobal() {
  if (!callbacks_.register_global_threads)
    return;
  CoreThreadList threads;
  callbacks_.register_global_threads(Self(), threads);
  {
    std::lock_guard<std::mutex> guard(threads_lock_);
    global_threads_ = threads;
  }
  for (auto& thread : threads) {
    if (thread->Start())
      thread->WaitUntilThreadStarted();
    else
      YLOG_ERR("Core {0}: a global thread did not start") << core_id_;
  }
}

void YubCore_Impl::StartThreadPostLogin() {
  if (!callbacks_.register_post_login_threads)
    return;
  CoreThreadList threads;
  callbacks_.register_post_login_threads(Self(), threads);
  {
    std::lock_guard<std::mutex> guard(threads_lock_);
    post_login_threads_ = threads;
  }
  for (auto& thread : threads) {
    if (!thread->Start())
      YLOG_ERR("Core {0}: a post-login thread did not start") << core_id_;
  }
}

void YubCore_Impl::CloseThreadGlobal() {
  CoreThreadList threads;
  {
    std::lock_guard<std::mutex> guard(threads_lock_);
    threads.swap(global_threads_);
  }
  StopThreads(std::move(threads));
}

void YubCore_Impl::CloseThreadPostLogin() {
  CoreThreadList threads;
  {
    std::lock_guard<std::mutex> guard(threads_lock_);
    threads.swap(post_login_threads_);
  }
  StopThreads(std::move(threads));
}

void YubCore_Impl::InitCoreParams(bool keep) {
  {
    std::unique_ptr<nbase::RepeatingTimer> timer;
    {
      std::lock_guard<std::mutex> guard(timer_lock_);
      timer.swap(core_timer_);
      core_timer_stopped_ = false;
    }
  }
  login_status_ = kLoginStatusNone;
  manually_logouting_ = false;
  disconnect_handled_ = false;
  // The serial counter keeps running: restarting it at 1 would let a new request
  // take the serial of a stale waiting or queued one.
  {
    std::lock_guard<std::mutex> guard(doc_lock_);
    doc_.reset();
  }
  identity_.ForgetLogin();
  {
    std::lock_guard<std::mutex> guard(services_lock_);
    link_service_ = nullptr;
  }
  {
    std::lock_guard<std::mutex> guard(fc_lock_);
    frequency_controller_.reset();
  }
  if (!keep) {
    SetAccountInfo(AccountInfo());
    StartThreadPostLogin();
  }
}

void YubCore_Impl::Cleanup() {
  CloseThreadGlobal();
  YLOG_WAR("Post Clean Task");
  // What still waits for an answer hears the clean-up, on the core thread
  // while its services still exist; the stop below runs what is queued. Posted
  // to the thread itself, not by its number: a clean-up at the process's exit
  // runs after this thread's table of numbered threads is gone.
  if (scoped_refptr<SingleThreadTaskRunner> runner = core_thread_ ? core_thread_->task_runner() : nullptr) {
    std::weak_ptr<YubCore_Impl> weak = std::static_pointer_cast<YubCore_Impl>(weak_from_this().lock());
    (void)runner->PostTask(FROM_HERE, [weak] {
      if (std::shared_ptr<YubCore_Impl> core = weak.lock())
        core->ClearAllWaitableRequests(kResSDKNotReady);
    });
  }
  if (core_thread_)
    core_thread_->Stop();
  CleanupCoreParams(kResSDKNotReady);
  DoThreadClean();
}

// The link goes before the other services, and with it its thread: the
// close it still runs there looks services up, so none of them may be
// released before that thread has ended. Nothing waits on the link service
// itself, so its life is not kept for late requests as the others' are.
void YubCore_Impl::ReleaseLink(ILinkService* link, int32_t code) {
  std::shared_ptr<ServiceLife> life;
  {
    std::lock_guard<std::mutex> guard(services_lock_);
    auto it = services_.find(link->service_id_);
    if (it != services_.end() && it->second == link)
      services_.erase(it);
    auto held = lives_.find(link->service_id_);
    if (held != lives_.end()) {
      life = std::move(held->second);
      lives_.erase(held);
    }
  }
  if (life)
    life->End(code);
  link->OnUnLoad();
  if (!life)
    link->Release();
}

void YubCore_Impl::CleanupCoreParams(int32_t code) {
  CloseThreadPostLogin();
  ILinkService* link = nullptr;
  {
    std::lock_guard<std::mutex> guard(services_lock_);
    std::swap(link, link_service_);
  }
  if (link) {
    link->SetClosing();
    link->UnRegisterCallback();
    link->DisConnect();
    ReleaseLink(link, code);
  }
  // Each service leaves the map just before it is unloaded, so a lookup never
  // returns one that is being released, while the others stay reachable.
  for (;;) {
    IService* service = nullptr;
    std::shared_ptr<ServiceLife> life;
    unsigned short id = 0;
    {
      std::lock_guard<std::mutex> guard(services_lock_);
      if (services_.empty())
        break;
      id = services_.begin()->first;
      service = services_.begin()->second;
      services_.erase(services_.begin());
      auto held = lives_.find(id);
      if (held != lives_.end())
        life = held->second;
    }
    const int64_t begin = MonotonicNowMs();
    // From here on a request to it is answered `code`.
    if (life)
      life->End(code);
    service->OnUnLoad();
    if (!life)
      service->Release();
    YLOG_APP("Unload service: {0}, cost:{1}") << id << static_cast<long long>(MonotonicNowMs() - begin);
  }
  // The lives go last: a request asked for on another thread with a service
  // looked up before it went still finds that service's life (ended) until
  // every service is down. Each service is released now, or by the last
  // request that holds it.
  std::map<unsigned short, std::shared_ptr<ServiceLife>> ended;
  {
    std::lock_guard<std::mutex> guard(services_lock_);
    ended.swap(lives_);
    for (const auto& [id, life] : ended)
      retired_[id] = life;
  }
  ended.clear();
  {
    std::lock_guard<std::mutex> guard(fc_lock_);
    frequency_controller_.reset();
  }
  CleanupDocument();
}

void YubCore_Impl::DoThreadClean() {
  {
    std::lock_guard<std::mutex> guard(timer_lock_);
    if (core_timer_)
      core_timer_->Stop();
    // A stopped timer stays stopped: no later request restarts it.
    core_timer_stopped_ = true;
  }
  if (auto queue = resend_queue())
    queue->StopTimer();
}

void YubCore_Impl::Logout(bool keep_account) {
  CanceThisCall(true);
  if (!keep_account) {
    // The account goes: what waits for it is answered now and what was queued for
    // it is reported, so nothing of it reaches the server under the next account.
    ClearAllWaitableRequests(ResultTimeout);
    if (auto queue = resend_queue())
      queue->FlushAndReport();
  }
  CleanupCoreParams(callbacks_.logout_code);
  InitCoreParams(keep_account);
}

void YubCore_Impl::PreRelogin() {
  ILinkService* link = link_service();
  if (link) {
    UnRegisterService(link);
    link->SetClosing();
    link->UnRegisterCallback();
    link->DisConnect();
    link->OnUnLoad();
    link->Release();
    std::lock_guard<std::mutex> guard(services_lock_);
    if (link_service_ == link)
      link_service_ = nullptr;
  }
  if (IsDocumentLoad())
    FlushDocument();
}

bool YubCore_Impl::IsQuiting() {
  return !core_thread_ || !core_thread_->IsRunning();
}

void YubCore_Impl::ReConnect() {
  if (ILinkService* link = link_service())
    link->ReConnect();
}

void YubCore_Impl::CreateLinkService(unsigned short link_service_id,
                                     unsigned short auth_service_id) {
  if (link_service())
    return;
  link_service_id_ = link_service_id;
  auth_service_id_ = auth_service_id;
  LinkServiceFactory factory = CurrentLinkServiceFactory();
  if (!factory) {
    YLOG_ERR("No link service factory: core {0} has no link") << core_id_;
    return;
  }
  ILinkService* link = factory(std::weak_ptr<IYubCore>(Self()), link_service_id);
  if (!link)
    return;
  link->Create(callbacks_.should_switch_link_host);
  {
    std::lock_guard<std::mutex> guard(services_lock_);
    link_service_ = link;
  }
  if (!RegisterService(link)) {
    // Another service already holds the link service id: this one cannot serve.
    YLOG_ERR("Service id {0} taken, link service dropped") << link_service_id;
    std::lock_guard<std::mutex> guard(services_lock_);
    link_service_ = nullptr;
    link->Release();
    return;
  }
  link->RegisterCallback(this);
}

// ---------------------------------------------------------------------------
// Services

bool YubCore_Impl::RegisterService(IService* service) {
  if (!service)
    return false;
  {
    std::lock_guard<std::mutex> guard(services_lock_);
    if (!services_.emplace(service->service_id_, service).second)
      return false;
    lives_[service->service_id_] = std::make_shared<ServiceLife>(service);
  }
  return service->OnLoad();
}

void YubCore_Impl::UnRegisterService(IService* service) {
  if (!service)
    return;
  service->OnUnLoad();
  std::lock_guard<std::mutex> guard(services_lock_);
  auto it = services_.find(service->service_id_);
  if (it != services_.end() && it->second == service) {
    services_.erase(it);
    // Not ended: the caller releases the service itself.
    lives_.erase(service->service_id_);
  }
}

IService* YubCore_Impl::GetService(unsigned short service_id) {
  std::lock_guard<std::mutex> guard(services_lock_);
  auto it = services_.find(service_id);
  return it == services_.end() ? nullptr : it->second;
}

std::shared_ptr<const ServiceLife> YubCore_Impl::HoldService(unsigned short service_id) {
  std::lock_guard<std::mutex> guard(services_lock_);
  auto it = lives_.find(service_id);
  if (it != lives_.end())
    return it->second;
  // One taken down and not yet released: a caller that looked it up before
  // still gets to hold it.
  auto retired = retired_.find(service_id);
  return retired == retired_.end() ? nullptr : retired->second.lock();
}

// Posted by the thread's number, as every post of the libraries is: whatever
// runs under it takes the task (the core's own thread, or a test's stand-in
// for a core that is never started).
bool YubCore_Impl::PostTask(const tracked_objects::Location& from, std::function<void()> task) {
  return nbase::ThreadManager::PostTask(CoreThreadId(), std::move(task), from);
}

bool YubCore_Impl::PostDelayedTask(const tracked_objects::Location& from, std::function<void()> task,
                                   int64_t delay_ms) {
  constexpr int64_t kMaxMs = std::numeric_limits<int64_t>::max() / 1000;
  constexpr int64_t kMinMs = std::numeric_limits<int64_t>::min() / 1000;
  const base::TimeDelta delay =
      delay_ms > kMaxMs   ? base::TimeDelta::Max()
      : delay_ms < kMinMs ? base::TimeDelta::FromMicroseconds(std::numeric_limits<int64_t>::min())
                          : base::TimeDelta::FromMilliseconds(delay_ms);
  return nbase::ThreadManager::PostDelayedTask(CoreThreadId(), std::move(task), delay, from);
}

// ---------------------------------------------------------------------------
// Callbacks

void YubCore_Impl::RegisterConnectCallback(const std::function<void(IAsynCallbackParam*)>& cb) {
  std::lock_guard<std::mutex> guard(callbacks_lock_);
  connect_callback_ = cb;
}

void YubCore_Impl::RegisterDisConnectCallback(const std::function<void(IAsynCallbackParam*)>& cb) {
  std::lock_guard<std::mutex> guard(callbacks_lock_);
  disconnect_callback_ = cb;
}

void YubCore_Impl::RegisterSendPingTimeoutCallback(
    const std::function<void(IAsynCallbackParam*)>& cb) {
  std::lock_guard<std::mutex> guard(callbacks_lock_);
  ping_timeout_callback_ = cb;
}

// ---------------------------------------------------------------------------
// Resend queue

std::shared_ptr<ResendableRequestQueue> YubCore_Impl::resend_queue() {
  std::lock_guard<std::mutex> guard(resend_lock_);
  return resend_queue_;
}

void YubCore_Impl::RegisterResendTimeoutCallback(
    const std::function<void(IAsynCallbackParam*)>& cb) {
  if (auto queue = resend_queue())
    queue->SetResendTimeoutCallback(cb);
}

void YubCore_Impl::AddResendableRequest(ResendableRequest* request) {
  if (auto queue = resend_queue())
    queue->AddResendableRequest(request);
  else
    delete request;
}

void YubCore_Impl::ClearResendableRequest(unsigned short serial) {
  if (auto queue = resend_queue())
    queue->ClearSerail(serial);
}

void YubCore_Impl::ResendCachedRequest() {
  if (auto queue = resend_queue())
    queue->SendCachedRequest();
}

bool YubCore_Impl::ResendPacket(LinkFrame& frame, nbase::Marshallable& body) {
  ILinkService* link = link_service();
  return link && link->SendPacket(frame, body);
}

// ---------------------------------------------------------------------------
// Sending

uint16_t YubCore_Impl::NextSerial() {
  std::shared_ptr<ResendableRequestQueue> queue = resend_queue();
  return waitables_.NextSerial([&queue](uint16_t serial) { return queue && queue->Contains(serial); });
}

int YubCore_Impl::PacketCanBeSend(const LinkFrame& frame) {
  if (callbacks_.packet_can_be_sent)
    return callbacks_.packet_can_be_sent(Self(), frame);
  return base::core::PacketCanbeSend(this, frame, auth_service_id_);
}

std::shared_ptr<FrequencyController> YubCore_Impl::frequency_controller() {
  std::lock_guard<std::mutex> guard(fc_lock_);
  if (!frequency_controller_)
    frequency_controller_ = std::make_shared<FrequencyController>(timing_.clock);
  return frequency_controller_;
}

bool YubCore_Impl::CheckPacketToSend(const LinkFrame& frame) {
  return frequency_controller()->CheckPacketToSend(frame);
}

void YubCore_Impl::PostRefusal(const tracked_objects::Location& from, LinkFrame& frame, int code,
                               std::optional<CoreCallback> callback) {
  frame.res = static_cast<uint16_t>(code);
  std::weak_ptr<YubCore_Impl> weak = SelfImpl();
  // The sender hears its refusal as it hears an answer: from the core thread,
  // after the send has returned, never inside it.
  if (PostTask(from, [weak, frame, callback = std::move(callback)]() mutable {
        if (std::shared_ptr<YubCore_Impl> core = weak.lock())
          core->DeliverRefusal(frame, callback ? &*callback : nullptr);
      }))
    return;
  YLOG_WAR("Refusal {0} of SID {1} CID {2} SER {3} dropped: no core thread")
      << code << frame.sid << frame.cid << frame.ser;
}

void YubCore_Impl::DeliverRefusal(LinkFrame& frame, const CoreCallback* callback) {
  DCHECK_ON_THREAD(CoreThreadId());
  if (callback) {
    DeliverWaitableResult(frame, *callback);
    return;
  }
  frame.key = GetUid();
  if (IService* service = GetService(frame.sid)) {
    nbase::Unpack empty(nullptr, 0);
    (void)HandleGuarded(frame, [&] { service->OnPacket(frame, empty); });
  }
}

void YubCore_Impl::DeliverWaitableResult(LinkFrame& frame, const CoreCallback& callback) {
  DCHECK_ON_THREAD(CoreThreadId());
  frame.key = GetUid();
  if (frame.res != ResultOk) {
    YLOG_ERR("Error , WaitablePacke SID {0} CID {1} SER {2} RES {3}")
        << frame.sid << frame.cid << frame.ser << frame.res;
  }
  nbase::Unpack empty(nullptr, 0);
  if (IService* service = GetService(frame.sid)) {
    (void)HandleGuarded(frame, [&] { service->OnWaitablePacket(frame, empty, callback); });
    return;
  }
  // Its service was taken down meanwhile: a request of the request mechanism
  // keeps the service that answers it, and hears the code that took it down.
  if (const int32_t ended = ServiceEndedCode(callback))
    frame.res = static_cast<uint16_t>(ended);
  (void)HandleGuarded(frame, [&] { (void)DeliverAnswer(frame, empty, callback); });
}

unsigned short YubCore_Impl::SendPacket(LinkFrame& frame, const nbase::Marshallable& body) {
  const uint16_t serial = NextSerial();
  frame.ser = serial;
  int code = PacketCanBeSend(frame);
  if (code == ResultOk) {
    if (CheckPacketToSend(frame)) {
      if (ILinkService* link = link_service())
        link->SendPacket(frame, body);
      return serial;
    }
    code = ResultFrequencyControlled;
  }
  PostRefusal(FROM_HERE, frame, code, std::nullopt);
  return serial;
}

void YubCore_Impl::SendWaitablePacket(LinkFrame& frame, const nbase::Marshallable& body,
                                      const CoreCallback& callback, int timeout_s) {
  frame.ser = NextSerial();
  int code = PacketCanBeSend(frame);
  if (code == ResultOk) {
    if (!CanConnectInternet()) {
      code = ResultNoNetwork;
    } else if (!CheckPacketToSend(frame)) {
      code = ResultFrequencyControlled;
    } else {
      const int timeout =
          timeout_s < 0 ? nbase::Singleton<GlobalConfig, true>::GetInstance()->custom_timeout_
                        : timeout_s;
      // Stored before it leaves, so an answer that comes back at once finds it.
      AddWaitableRequest(frame, timeout, callback);
      ILinkService* link = link_service();
      if (link && link->SendPacket(frame, body))
        return;
      // Without a link the request can never be answered: refuse it now rather
      // than let it wait for its time-out.
      waitables_.Erase(frame.ser);
      code = ResultNoNetwork;
    }
  }
  PostRefusal(FROM_HERE, frame, code, callback);
}

void YubCore_Impl::AddWaitableRequest(const LinkFrame& frame, int timeout_s,
                                      const CoreCallback& callback) {
  waitables_.Add(frame, timeout_s, callback);
  std::lock_guard<std::mutex> guard(timer_lock_);
  if (!core_timer_ && !core_timer_stopped_) {
    core_timer_ = std::make_unique<nbase::RepeatingTimer>();
    core_timer_->Start(timing_.waitable_tick, ToWeakCallback([this]() { OnCoreTimeFired(); }));
  }
}

size_t YubCore_Impl::WaitableRequestCount() {
  return waitables_.size();
}

void YubCore_Impl::OnCoreTimeFired() {
  DCHECK_ON_THREAD(CoreThreadId());
  // Each time-out is delivered once and its request is gone, whether or not the
  // service consumed it: answering again every tick would report it many times.
  for (WaitableRequest& request : waitables_.TakeExpired()) {
    request.frame.res = ResultTimeout;
    DeliverWaitableResult(request.frame, request.callback);
  }
}

void YubCore_Impl::ClearAllWaitableRequests(int32_t code) {
  std::vector<WaitableRequest> requests = waitables_.TakeAll();
  if (requests.empty())
    return;
  YLOG_APP("Info: {0} Waitable Requests") << static_cast<unsigned long>(requests.size());
  for (WaitableRequest& request : requests) {
    request.frame.res = static_cast<uint16_t>(code);
    DeliverWaitableResult(request.frame, request.callback);
  }
}

bool YubCore_Impl::HandleWaitablePacket(LinkFrame& frame, const nbase::Unpack& body) {
  DCHECK_ON_THREAD(CoreThreadId());
  std::optional<WaitableRequest> waiting = waitables_.Find(frame.ser);
  if (!waiting)
    return false;
  const LinkFrame& stored = waiting->frame;
  const CoreCallback& callback = waiting->callback;
  const uint64_t id = waiting->id;
  if (stored.sid != frame.sid) {
    YLOG_ERR("Service ID Not Match, {0} vs {1}") << stored.sid << frame.sid;
    return false;
  }
  LinkFrame copy = frame;
  if (copy.cid != stored.cid) {
    const bool partial = frame.sid == kPartialAnswerSid && frame.cid == kPartialAnswerCid;
    if (!partial) {
      YLOG_ERR("Command ID Not Match, SID:{0} - **** stored {1} vs {2} ****")
          << frame.sid << stored.cid << frame.cid;
      copy.cid = stored.cid;
    }
  }
  IService* service = GetService(stored.sid);
  if (!service)
    return false;
  if (copy.res != ResultOk) {
    YLOG_ERR("Error , WaitablePacke SID {0} CID {1} SER {2} RES {3}")
        << copy.sid << copy.cid << copy.ser << copy.res;
  }
  if (!service->OnWaitablePacket(copy, body, callback))
    return false;
  if (copy.sid == stored.sid && copy.cid == stored.cid)
    waitables_.Remove(frame.ser, id);
  return true;
}

// ---------------------------------------------------------------------------
// Receiving (link thread) and dispatch (core thread)

void YubCore_Impl::OnPacket(nbase::Unpack& data, ReceivedFrameBuffer* whole) {
  DCHECK_ON_THREAD(LinkThreadId());
  LinkFrame frame;
  frame.unmarshal(data);
  std::string body;
  size_t body_offset = 0;
  std::function<void(std::string)> give_back;
  if (frame.tag & kLinkFrameTagCompressed) {
    CompressInfo inflated;
    if (!inflated.uncompress(data)) {
      // A body that does not inflate cannot be read by its service: drop the frame
      // rather than hand it raw bytes it would misread.
      YLOG_ERR("Drop frame SID {0} CID {1} SER {2}: body does not inflate")
          << frame.sid << frame.cid << frame.ser;
      OnParseError();
      return;
    }
    frame.tag &= static_cast<uint8_t>(~kLinkFrameTagCompressed);
    body.assign(inflated.data(), inflated.length());
  } else if (whole && data.data() >= whole->bytes.data() &&
             data.data() + data.size() <= whole->bytes.data() + whole->bytes.size()) {
    // The link's own buffer: taken over, the body found at its offset, and
    // given back once the frame was dispatched.
    body_offset = static_cast<size_t>(data.data() - whole->bytes.data());
    body = std::move(whole->bytes);
    give_back = whole->give_back;
  } else {
    body.assign(data.data(), data.size());
  }
  YLOG_APP("Receive Packet : SID {0} CID {1} SER {2} RES {3}")
      << frame.sid << frame.cid << frame.ser << frame.res;
  nbase::Unpack reader(body.data() + body_offset, body.size() - body_offset);
  frequency_controller()->FilterPacketReceived(frame, reader);
  // Most frames leave the body unread here: it is handed on whole.
  const size_t unread = static_cast<size_t>(reader.data() - body.data());
  std::weak_ptr<YubCore_Impl> weak = SelfImpl();
  // The body is moved along, not copied: the task runs once.
  PostTask(FROM_HERE, [weak, frame, body = std::move(body), unread, give_back = std::move(give_back)]() mutable {
    PacketDispatchTask task(weak, frame, std::move(body), unread, std::move(give_back));
    task.Run();
  });
}

void YubCore_Impl::DispatchPacket(LinkFrame& frame, const nbase::Unpack& body) {
  DCHECK_ON_THREAD(CoreThreadId());
  // An answer that cannot be read answers nothing: its request keeps its
  // resend copy and ends by a resend or its expiry, like one never answered.
  if (!HandleGuarded(frame, [&] { DispatchToService(frame, body); })) {
    OnParseError();
    return;
  }
  // Only the service that queued a copy can acknowledge it.
  if (auto queue = resend_queue())
    queue->ClearSerail(frame.ser, frame.sid);
}

void YubCore_Impl::DispatchToService(LinkFrame& frame, const nbase::Unpack& body) {
  DCHECK_ON_THREAD(CoreThreadId());
  if (HandleWaitablePacket(frame, body)) {
    YLOG_PRO("Waitable LinkFrame SID {0} CID  {1} Handled") << frame.sid << frame.cid;
    return;
  }
  IService* service = GetService(frame.sid);
  if (!service) {
    YLOG_ERR("service is nil, service id is {0}") << frame.sid;
    return;
  }
  service->OnPacket(frame, body);
}

void YubCore_Impl::OnConnected(NetErrorCode code) {
  DCHECK_ON_THREAD(LinkThreadId());
  std::function<void(IAsynCallbackParam*)> callback;
  {
    std::lock_guard<std::mutex> guard(callbacks_lock_);
    callback = connect_callback_;
  }
  if (!callback)
    return;
  ConnectLinkCoreCallbackParam param(Self(), code == kNetConnected);
  callback(&param);
}

void YubCore_Impl::OnHeartPingTimeout(std::string host, uint32_t port, uint32_t max_count,
                                      uint32_t count) {
  DCHECK_ON_THREAD(LinkThreadId());
  std::function<void(IAsynCallbackParam*)> callback;
  {
    std::lock_guard<std::mutex> guard(callbacks_lock_);
    callback = ping_timeout_callback_;
  }
  if (!callback)
    return;
  SendPingTimeOutCoreCallbackParam param(Self(), std::move(host), port, max_count, count);
  callback(&param);
}

void YubCore_Impl::OnDisConnected(NetErrorCode code) {
  DCHECK_ON_THREAD(LinkThreadId());
  if (disconnect_handled_.exchange(true)) {
    login_status_ = kLoginStatusNone;
    YLOG_APP("Warning: OnDisConnected callback ignored because it has executed once!");
    return;
  }
  std::weak_ptr<YubCore_Impl> weak = SelfImpl();
  PostTask(FROM_HERE, [weak, code]() {
    DisConnectTask task(weak, code);
    task.Run();
  });
}

void YubCore_Impl::OnDisConnectedInWorkThread(NetErrorCode code) {
  DCHECK_ON_THREAD(CoreThreadId());
  login_status_ = kLoginStatusNone;
  YLOG_WAR("Disconnected from server, error: {0}({1})")
      << (code == kConnectFailed ? "kConnectFailed" : "kNetError") << static_cast<int>(code);
  std::function<void(IAsynCallbackParam*)> connect_callback;
  std::function<void(IAsynCallbackParam*)> disconnect_callback;
  {
    std::lock_guard<std::mutex> guard(callbacks_lock_);
    connect_callback = connect_callback_;
    disconnect_callback = disconnect_callback_;
  }
  if (code == kConnectFailed && link_service() && connect_callback) {
    ConnectLinkCoreCallbackParam param(Self(), false);
    connect_callback(&param);
  }
  ClearAllWaitableRequests(ResultTimeout);
  if (disconnect_callback) {
    IAsyncCoreCallbackParam param(Self());
    disconnect_callback(&param);
  }
}

// Link thread (a frame the cutter gave up on) or core thread (one its
// service could not read): it only logs.
void YubCore_Impl::OnParseError() {
  YLOG_ERR("Parse error on core {0}") << core_id_;
}

}  // namespace core
}  // namespace base

// The core's life: its construction, start-up, logout and clean-up, the
// services and threads it keeps, and posting to its thread. Sending is in
// yub_core_send.cc, receiving and the link's events in yub_core_dispatch.cc.
#include "core/core/yub_core_impl.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "core/core/frequency_controller.h"
#include "core/core/resendable_reqeust_queue.h"
#include "core/core/result_code.h"
#include "extension/log/log.h"
#include "extension/thread/cleanup_answers.h"
#include "extension/thread/framework_thread.h"
#include "extension/thread/thread_manager.h"
#include "extension/timer/timer.h"

namespace base {
namespace core {

namespace {

constexpr int64_t kThreadLinkOffset = 1;
constexpr int64_t kThreadCoreOffset = 2;

std::mutex& LinkServiceFactoryLock() {
  static std::mutex lock;
  return lock;
}

LinkServiceFactory& LinkServiceFactorySlot() {
  // Never destroyed: the library's threads may read it through the process's exit.
  static LinkServiceFactory& factory = *new LinkServiceFactory;
  return factory;
}

LinkServiceFactory CurrentLinkServiceFactory() {
  std::lock_guard<std::mutex> guard(LinkServiceFactoryLock());
  return LinkServiceFactorySlot();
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
  if (callbacks_.resend_after_ms > 0)
    timing_.resend_after = base::TimeDelta::FromMilliseconds(callbacks_.resend_after_ms);
  if (callbacks_.resend_scan_ms > 0)
    timing_.resend_scan = base::TimeDelta::FromMilliseconds(callbacks_.resend_scan_ms);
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

void YubCore_Impl::SetSerialCount(uint16_t count) {
  waitables_.SetSerialCount(count);
}

std::shared_ptr<YubCore_Impl> YubCore_Impl::SelfImpl() {
  return std::static_pointer_cast<YubCore_Impl>(shared_from_this());
}

std::shared_ptr<IYubCore> YubCore_Impl::Self() {
  return SelfImpl();
}

ILinkService* YubCore_Impl::link_service() {
  return services_.link();
}

// ---------------------------------------------------------------------------
// Start-up, logout, clean-up

void YubCore_Impl::Init(bool wait) {
  {
    auto queue = std::make_shared<ResendableRequestQueue>(std::weak_ptr<IYubCore>(Self()), timing_.clock,
                                                          timing_.resend_scan, timing_.resend_after.InMilliseconds());
    queue->SetSerials(waitables_.serials());
    std::lock_guard<std::mutex> guard(resend_lock_);
    resend_queue_.swap(queue);
  }
  waitables_closed_ = false;
  ending_ = false;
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
  for (int failed = threads_.StartGlobal(threads); failed > 0; --failed)
    YLOG_ERR("Core {0}: a global thread did not start") << core_id_;
}

void YubCore_Impl::StartThreadPostLogin() {
  if (!callbacks_.register_post_login_threads)
    return;
  CoreThreadList threads;
  callbacks_.register_post_login_threads(Self(), threads);
  for (int failed = threads_.StartPostLogin(threads); failed > 0; --failed)
    YLOG_ERR("Core {0}: a post-login thread did not start") << core_id_;
}

void YubCore_Impl::CloseThreadGlobal() {
  threads_.StopGlobal();
}

void YubCore_Impl::CloseThreadPostLogin() {
  threads_.StopPostLogin();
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
  services_.set_link(nullptr);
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
  MarkEnding();
  CloseThreadGlobal();
  YLOG_WAR("Post Clean Task");
  // What still waits for an answer hears the clean-up, on the core thread
  // while its services still exist; the stop below runs what is queued. Posted
  // to the thread itself, not by its number: a clean-up at the process's exit
  // runs after this thread's table of numbered threads is gone.
  if (scoped_refptr<SingleThreadTaskRunner> runner = core_thread_ ? core_thread_->task_runner() : nullptr) {
    std::weak_ptr<YubCore_Impl> weak = std::static_pointer_cast<YubCore_Impl>(weak_from_this().lock());
    (void)runner->PostTask(FROM_HERE, [weak] {
      // What this thread answers from here until it stops (these requests,
      // the sends still queued that are refused next) is the clean-up's.
      nbase::AnswerForCleanupUntilThisThreadEnds();
      if (std::shared_ptr<YubCore_Impl> core = weak.lock()) {
        core->waitables_closed_ = true;
        core->ClearAllWaitableRequests(kResSDKNotReady);
      }
    });
  }
  // And so is what is answered here as the thread and the services go.
  nbase::CleanupAnswerScope answers_for_cleanup;
  if (core_thread_)
    core_thread_->Stop();
  CleanupCoreParams(kResSDKNotReady);
  DoThreadClean();
}

// The link goes before the other services, and with it its thread: the
// close it still runs there looks services up, so none of them may be
// released before that thread has ended. It leaves the core's link slot
// first, so no other thread finds a link being released. Nothing waits on
// the link service itself, so its life is not kept for late requests as the
// others' are.
void YubCore_Impl::TakeLinkDown(int32_t code) {
  ILinkService* link = services_.TakeLink();
  if (!link)
    return;
  link->SetClosing();
  link->UnRegisterCallback();
  link->DisConnect();
  std::shared_ptr<ServiceLife> life = services_.Remove(link);
  if (life)
    life->End(code);
  link->OnUnLoad();
  if (!life)
    link->Release();
}

void YubCore_Impl::CleanupCoreParams(int32_t code) {
  CloseThreadPostLogin();
  TakeLinkDown(code);
  // Each service leaves the map just before it is unloaded, so a lookup never
  // returns one that is being released, while the others stay reachable.
  for (;;) {
    std::shared_ptr<ServiceLife> life;
    unsigned short id = 0;
    IService* service = services_.TakeFirst(&id, &life);
    if (!service)
      break;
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
  // every service is down.
  services_.LetGoOfTakenDown();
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
    // The account goes: what waits for it is answered now, with the code its
    // services are taken down with (a query waiting for the server hears what
    // a text refused meanwhile hears), and what was queued for it is
    // reported, so nothing of it reaches the server under the next account.
    // A queued copy waits for a login of this account that will not come: the
    // logout ended it (a text sent while the logout was under way, refused for
    // want of a login, waits there too).
    ClearAllWaitableRequests(callbacks_.logout_code);
    if (auto queue = resend_queue())
      queue->FlushAndReport(callbacks_.logout_code);
  }
  CleanupCoreParams(callbacks_.logout_code);
  InitCoreParams(keep_account);
}

void YubCore_Impl::PreRelogin() {
  // The next login makes a new link.
  TakeLinkDown(callbacks_.logout_code);
  if (IsDocumentLoad())
    FlushDocument();
}

bool YubCore_Impl::IsQuiting() {
  return !core_thread_ || !core_thread_->IsRunning();
}

void YubCore_Impl::MarkEnding() {
  ending_ = true;
}

bool YubCore_Impl::IsEnding() const {
  return ending_.load();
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
  services_.set_link(link);
  if (!RegisterService(link)) {
    // Another service already holds the link service id: this one cannot serve.
    YLOG_ERR("Service id {0} taken, link service dropped") << link_service_id;
    services_.set_link(nullptr);
    link->Release();
    return;
  }
  link->RegisterCallback(this);
}

// ---------------------------------------------------------------------------
// Services

bool YubCore_Impl::RegisterService(IService* service) {
  if (!service || !services_.Add(service))
    return false;
  return service->OnLoad();
}

void YubCore_Impl::UnRegisterService(IService* service) {
  if (!service)
    return;
  service->OnUnLoad();
  // Not ended: the caller releases the service itself.
  (void)services_.Remove(service);
}

IService* YubCore_Impl::GetService(unsigned short service_id) {
  return services_.Get(service_id);
}

std::shared_ptr<const ServiceLife> YubCore_Impl::HoldService(unsigned short service_id) {
  return services_.Hold(service_id);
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
  link_events_.set_connect(cb);
}

void YubCore_Impl::RegisterDisConnectCallback(const std::function<void(IAsynCallbackParam*)>& cb) {
  link_events_.set_disconnect(cb);
}

void YubCore_Impl::RegisterSendPingTimeoutCallback(
    const std::function<void(IAsynCallbackParam*)>& cb) {
  link_events_.set_ping_timeout(cb);
}

}  // namespace core
}  // namespace base

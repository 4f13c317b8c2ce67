/*
 * Runs one core against a loopback server and turns its asynchronous results into state that a
 * test thread can wait on. Services and core callbacks append records to lists under a mutex and
 * notify; the test thread waits with a predicate over such a list. Work for the core after setup
 * goes through OnCore, which posts a task and blocks until it has run or the guard time ends. A
 * test constructs the harness, calls ConnectAndLogin, sends, and then waits on the service or
 * event list it expects to change.
 */
#include "link_harness.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>

#include "core/core/core_callback_param.h"
#include "core/core/link_frame.h"
#include "core/core/property.h"
#include "core/core/resendable_reqeust_queue.h"
#include "core/core/service/link/link_service.h"
#include "core/core/service_of.h"
#include "core/core/yub_core_registry.h"
#include "extension/memory/packet.h"

namespace link_test {
namespace {

constexpr auto kGuard = std::chrono::seconds(30);  // guards against a hang only

// Built from pointer and size, so zero bytes inside a body are kept.
std::string BodyText(const nbase::Unpack& body) { return std::string(body.data(), body.size()); }

// A body that owns its bytes, for copies the resend queue keeps.
class OwnedBody : public nbase::Marshallable {
 public:
  explicit OwnedBody(std::string bytes) : bytes_(std::move(bytes)) {}
  void marshal(nbase::Pack& pack) const override { pack.push(bytes_.data(), bytes_.size()); }
  void unmarshal(const nbase::Unpack&) override {}

 private:
  std::string bytes_;
};

}  // namespace

int RecordingLinkService::OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  // The size is recorded even when the text is dropped: a 5-byte body with keeping off gives an
  // empty `body` and a `body_size` of 5.
  Record(Seen{false, frame.sid, frame.cid, frame.ser, frame.res, keep_bodies_ ? BodyText(body) : std::string(),
              body.size()});
  return 0;
}

// Differs from OnPacket in the `waitable` flag, which tells a test by which route an answer came.
// The callback is not used.
bool RecordingLinkService::OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                                            const base::core::CoreCallback&) {
  Record(Seen{true, frame.sid, frame.cid, frame.ser, frame.res, keep_bodies_ ? BodyText(body) : std::string(),
              body.size()});
  return true;
}

// The list changes under the lock, so a waiter cannot miss the change between testing its
// predicate and going to sleep. Notifying after the unlock lets the woken thread take the mutex at
// once.
void RecordingLinkService::Record(Seen seen) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    seen_.push_back(std::move(seen));
  }
  changed_.notify_all();
}

// Returns a copy, so a test can walk it while the core goes on recording.
std::vector<Seen> RecordingLinkService::seen() {
  std::lock_guard<std::mutex> guard(lock_);
  return seen_;
}

// The predicate is tested before the first sleep, so a condition already met returns at once;
// false means the guard ran out. It runs with the mutex held and must look only at its argument:
// calling seen() on the same service would deadlock.
bool RecordingLinkService::WaitFor(const std::function<bool(const std::vector<Seen>&)>& predicate,
                                   std::chrono::seconds guard) {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_for(hold, guard, [&] { return predicate(seen_); });
}

void LinkEvents::Add(const std::string& event) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    events_.push_back(event);
  }
  changed_.notify_all();
}

std::vector<std::string> LinkEvents::all() {
  std::lock_guard<std::mutex> guard(lock_);
  return events_;
}

// Counts exact matches, so a ping event is counted only for the same N/M pair.
int LinkEvents::Count(const std::string& event) {
  std::lock_guard<std::mutex> guard(lock_);
  int n = 0;
  for (const auto& e : events_)
    n += e == event;
  return n;
}

// As in the recording service, the predicate runs under the mutex and must not call Count or all
// on this object.
bool LinkEvents::WaitFor(const std::function<bool(const std::vector<std::string>&)>& predicate) {
  std::unique_lock<std::mutex> guard(lock_);
  return changed_.wait_for(guard, kGuard, [&] { return predicate(events_); });
}

// The order matters: link options are installed before the core is created, `before_init` runs
// between creation and Init, and the callbacks are registered before the link service exists, so
// no link event is lost. The callbacks capture `this`, and the server is borrowed, so it must
// outlive the harness.
LinkHarness::LinkHarness(testing_support::LoopbackServer* server, const HarnessConfig& config)
    : server_(server), login_cid_(config.login_cid), login_body_(config.login_body) {
  base::core::LinkSocketOptions options;
  options.timing = config.timing;
  base::core::HandshakeSettings settings;
  settings.asymmetric_index = static_cast<base::core::ASymmetricEncryptAlgorithmIndex>(config.asymmetric_index);
  settings.symmetric_index = static_cast<base::core::SymmetricEncryptAlgorithmIndex>(config.symmetric_index);
  settings.hand_shake_type = config.hand_shake_type;
  // Index 1 takes the RSA modulus and exponent; any other index takes the SM2 coordinates.
  settings.key.module = config.asymmetric_index == 1 ? server->rsa_module() : server->sm2_x();
  settings.key.key2 = config.asymmetric_index == 1 ? std::string("10001") : server->sm2_y();
  settings.key.version = 0;
  // Without a store, no key saved by an earlier run can replace the server's key.
  settings.key_store = nullptr;
  options.handshake = settings;
  base::core::InstallLinkService(options);

  base::core::CoreExternCallbacks callbacks;
  callbacks.should_switch_link_host = [this](std::shared_ptr<base::core::IYubCore>, bool forced) {
    host_switches_.Add(forced ? "forced" : "not forced");
  };
  core_ = base::core::IYubCore_Create(0, "link e2e core", callbacks);
  if (config.before_init)
    config.before_init(core_);
  core_->Init(true);
  core_->SetAppToken(config.app_key);
  auth_ = new RecordingLinkService(kAuthSid);
  test_ = new RecordingLinkService(kTestSid);
  (void)core_->RegisterService(auth_);
  (void)core_->RegisterService(test_);
  core_->RegisterConnectCallback([this](base::core::IAsynCallbackParam* param) {
    auto* p = static_cast<base::core::ConnectLinkCoreCallbackParam*>(param);
    events_.Add(p->connected ? "connected" : "connect failed");
  });
  core_->RegisterDisConnectCallback([this](base::core::IAsynCallbackParam*) { events_.Add("disconnected"); });
  core_->RegisterSendPingTimeoutCallback([this](base::core::IAsynCallbackParam* param) {
    auto* p = static_cast<base::core::SendPingTimeOutCoreCallbackParam*>(param);
    events_.Add("ping " + std::to_string(p->count) + "/" + std::to_string(p->max_count));
  });
  // Link service id 1 is the one that Connect and NetworkDelay look up later.
  OnCore([this] { core_->CreateLinkService(1, kAuthSid); });
}

// Members are destroyed in reverse order, which would end the event lists before `core_`. Cleaning
// up and dropping the core here keeps those lists alive while callbacks can still reach them.
LinkHarness::~LinkHarness() {
  core_->Cleanup();
  base::core::IYubCore_Remove(0);
  core_.reset();
}

// The promise is shared with the task, so a task that runs after the guard ended still has one to
// set. Calling this on the core thread would block the very thread that has to run the task.
bool LinkHarness::OnCore(std::function<void()> task) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> future = done->get_future();
  core_->PostTask(FROM_HERE, [task, done] {
    task();
    done->set_value();
  });
  return future.wait_for(kGuard) == std::future_status::ready;
}

// True means only that the task ran. The outcome of the connection arrives later as an event.
bool LinkHarness::Connect(const std::string& host, uint16_t port, unsigned timeout_s) {
  return OnCore([this, host, port, timeout_s] {
    auto* link = base::core::ServiceOf<base::core::ILinkService>(core_, 1);
    if (link)
      link->ConnectLink(host, port, timeout_s);
  });
}

void LinkHarness::SendLogin() { SendWaitable(kAuthSid, login_cid_, login_body_); }

bool LinkHarness::ConnectAndLogin() {
  // Both counts are taken before connecting, so results of an earlier connection don't count: with
  // one "connected" already listed, the wait needs a second.
  const int connected_before = events_.Count("connected");
  const size_t answers_before = auth_->seen().size();
  if (!Connect("127.0.0.1", server_->port()))
    return false;
  if (!events_.WaitFor([&](const std::vector<std::string>& events) {
        return std::count(events.begin(), events.end(), "connected") > connected_before;
      }))
    return false;
  SendLogin();
  if (!auth_->WaitFor([&](const std::vector<Seen>& seen) { return seen.size() > answers_before; })) {
    fprintf(stderr, "login unanswered: %zu handshakes, %zu frames, events:", server_->handshakes().size(),
            server_->frames().size());
    for (const auto& e : events_.all())
      fprintf(stderr, " [%s]", e.c_str());
    fprintf(stderr, "\n");
    return false;
  }
  // The newest auth record is taken as the answer to the login.
  const bool ok = auth_->seen().back().res == 200;
  OnCore([this] { core_->SetLoginStatus(base::core::kLoginStatusLogined); });
  return ok;
}

uint16_t LinkHarness::SendWaitable(uint8_t sid, uint8_t cid, const std::string& body, int timeout_s) {
  uint16_t serial = 0;
  OnCore([&] {
    base::core::LinkFrame frame(sid, cid);
    nbase::Rawmable raw(body.data(), body.size());
    core_->SendWaitablePacket(frame, raw, base::core::CoreCallback(), timeout_s);
    // SendWaitablePacket leaves the serial in the frame, while SendPacket returns it.
    serial = frame.ser;
  });
  return serial;
}

uint16_t LinkHarness::Send(uint8_t sid, uint8_t cid, const std::string& body) {
  uint16_t serial = 0;
  OnCore([&] {
    base::core::LinkFrame frame(sid, cid);
    nbase::Rawmable raw(body.data(), body.size());
    serial = core_->SendPacket(frame, raw);
  });
  return serial;
}

uint16_t LinkHarness::SendResendable(uint8_t sid, uint8_t cid, const std::string& body) {
  uint16_t serial = 0;
  OnCore([&] {
    base::core::LinkFrame frame(sid, cid);
    nbase::Rawmable raw(body.data(), body.size());
    serial = core_->SendPacket(frame, raw);
    // The queued request must carry the serial of the packet just sent. Its body is an owned copy,
    // since the caller's string may be gone by the time of a resend.
    frame.ser = serial;
    core_->AddResendableRequest(new base::core::ResendableRequest(frame, new OwnedBody(body), 3));
  });
  return serial;
}

int LinkHarness::NetworkDelay() {
  // Stays -1 when there is no link service to ask.
  int delay = -1;
  OnCore([&] {
    if (auto* link = base::core::ServiceOf<base::core::ILinkService>(core_, 1))
      delay = link->GetNetworkDelay();
  });
  return delay;
}

}  // namespace link_test

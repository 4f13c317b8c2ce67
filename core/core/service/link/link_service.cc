/*
 * Forwards the link calls of one core to the socket it owns, and turns handshake answers into a
 * delay and a key update notice. Create has to come first: until it has made the socket,
 * SendPacket answers false and the other forwarding calls reach nothing. SetBeginSpeedCalc stamps
 * the start time that OnPacket subtracts from when the answer arrives. The functions at the end
 * install the factory for these services and keep handshake settings by core id, which the factory
 * reads each time it makes one without settings of its own.
 */
#include "core/core/service/link/link_service.h"

#include <map>
#include <mutex>

#include "core/core/link_frame.h"
#include "core/core/yub_core.h"
#include "extension/log/log.h"
#include "extension/memory/packet.h"
#include "extension/thread/thread_checker.h"
#include "extension/time/time_util.h"

namespace base {
namespace core {

namespace {
constexpr uint8_t kPingCid = 2;
constexpr uint8_t kOldHandshakeCid = 1;
constexpr uint8_t kNewHandshakeCid = 5;
constexpr uint16_t kKeyUpdateRes = 201;
}  // namespace

LinkService::LinkService(std::weak_ptr<IYubCore> core, unsigned short service_id,
                         LinkSocketOptions options)
    : ILinkService(service_id), core_(std::move(core)), options_(std::move(options)) {}

LinkService::~LinkService() {
  link_socket_.reset();
  core_.reset();
  key_update_callback_ = nullptr;
}

// Needs an object made with `new`, as the installed factory does; nothing may use the service
// after this call.
void LinkService::Release() { delete this; }

bool LinkService::OnLoad() {
  if (link_socket_)
    link_socket_->OnLinkServiceLoad();
  return true;
}

void LinkService::CheckOnCoreThread() const {
#if ZORVANE_DCHECK_IS_ON
  // Without its core there is no thread to name.
  if (std::shared_ptr<IYubCore> core = core_.lock())
    DCHECK_ON_THREAD(core->CoreThreadId());
#endif
}

int LinkService::OnPacket(LinkFrame& frame, const nbase::Unpack& body) {
  CheckOnCoreThread();
  // Other commands, a ping's cid 2 among them, count as handled too, but must not reach the delay:
  // its start time belongs to a handshake.
  if (frame.cid != kOldHandshakeCid && frame.cid != kNewHandshakeCid)
    return 0;
  UpdateNetworkDelay();
  // The delay is updated whatever the result code; the body goes on only with result 201 and a
  // callback attached.
  if (frame.res == kKeyUpdateRes && key_update_callback_)
    key_update_callback_(body, frame.cid);
  return 0;
}

void LinkService::UpdateNetworkDelay() {
  const int64_t now = base::extension::GetCurrentTimestampMS();
  // Needs SetBeginSpeedCalc before the handshake: a start of 1000 and an answer at 1045 give 45,
  // while a start still at 0 would give the whole timestamp cut to 32 bits.
  network_delay_ms_ = static_cast<int32_t>(now - handshake_send_time_ms_.load());
  YLOG_APP("Network delay {0} ms.") << network_delay_ms_.load();
}

void LinkService::Invoke_Ping(std::function<void()> left) {
  std::shared_ptr<IYubCore> core = core_.lock();
  if (!core)
    return;
  // Posted because sending belongs to the core thread, and weak so that the task does not run on a
  // deleted service. `left` follows the send attempt whether or not the socket took the ping; with
  // the core gone it is not called.
  core->PostTask(FROM_HERE, ToWeakCallback([this, left = std::move(left)] {
    Remote_Ping(nullptr);
    if (left)
      left();
  }));
}

void LinkService::Remote_Ping(YubTask* /*task*/) {
  CheckOnCoreThread();
  LinkFrame ping(static_cast<uint8_t>(service_id_), kPingCid);
  nbase::Voidmable empty;
  SendPacket(ping, empty);
}

void LinkService::SetBeginSpeedCalc() { handshake_send_time_ms_ = base::extension::GetCurrentTimestampMS(); }

// Only closes the socket: no connect is started here, and the answer is false in every case.
bool LinkService::ReConnect() {
  if (link_socket_)
    link_socket_->Close();
  return false;
}

bool LinkService::ConnectLink(const std::string& host, unsigned short port, unsigned int timeout_s) {
  if (link_socket_)
    link_socket_->Connect(host.c_str(), port, static_cast<int>(timeout_s));
  return true;
}

void LinkService::SetClosing() {
  if (link_socket_)
    link_socket_->SetClosing();
}

bool LinkService::DisConnect() {
  if (link_socket_)
    link_socket_->Close();
  return true;
}

bool LinkService::SendPacket(LinkFrame& frame, const nbase::Marshallable& body) {
  return link_socket_ ? link_socket_->SendPacket(frame, body) : false;
}

void LinkService::RegisterCallback(ILinkSocketCallback* callback) {
  if (link_socket_)
    link_socket_->RegisterCallback(callback);
}

void LinkService::UnRegisterCallback() {
  if (link_socket_)
    link_socket_->UnregisterCallback();
}

ILinkSocketCallback* LinkService::GetCallback() {
  return link_socket_ ? link_socket_->GetCallback() : nullptr;
}

int LinkService::GetNetworkDelay() const { return network_delay_ms_; }

void LinkService::AttachASymmetricKeyVersionUpdate(
    const std::function<void(const nbase::Unpack&, int)>& callback) {
  key_update_callback_ = callback;
}

bool LinkService::Create(std::function<void(std::shared_ptr<IYubCore>, bool)> should_switch_link_host) {
  std::shared_ptr<IYubCore> core = core_.lock();
  if (!core)
    return false;
  link_socket_ = std::make_shared<LinkSocket>(core_, core->GetLinkServiceId(), core->GetAuthServiceId(),
                                              options_);
  // Registered before the socket's own Create, so the callback is in place by the time that runs.
  link_socket_->RegisterSwitchLinkHostCallback(std::move(should_switch_link_host));
  return link_socket_->Create();
}

namespace {

std::mutex& CoreHandshakesLock() {
  static std::mutex lock;
  return lock;
}

std::map<short, HandshakeSettings>& CoreHandshakes() {
  // Never destroyed: the library's threads may read it through the process's exit.
  static std::map<short, HandshakeSettings>& settings = *new std::map<short, HandshakeSettings>;
  return settings;
}

}  // namespace

void InstallLinkService(LinkSocketOptions options) {
  SetLinkServiceFactory([options](std::weak_ptr<IYubCore> core, unsigned short link_service_id) -> ILinkService* {
    // Each link gets its own copy, so settings looked up for one core do not stay in the captured
    // options and reach the next core's link.
    LinkSocketOptions own = options;
    if (!own.handshake) {
      if (std::shared_ptr<IYubCore> strong = core.lock())
        own.handshake = GetCoreLinkHandshake(strong->GetCoreID());
    }
    return new LinkService(std::move(core), link_service_id, std::move(own));
  });
}

void SetCoreLinkHandshake(short core_id, std::optional<HandshakeSettings> settings) {
  std::lock_guard<std::mutex> hold(CoreHandshakesLock());
  if (settings)
    CoreHandshakes()[core_id] = std::move(*settings);
  else
    CoreHandshakes().erase(core_id);
}

std::optional<HandshakeSettings> GetCoreLinkHandshake(short core_id) {
  std::lock_guard<std::mutex> hold(CoreHandshakesLock());
  auto it = CoreHandshakes().find(core_id);
  // The result is built while the lock is held, as an erase from another thread would invalidate
  // the iterator.
  if (it == CoreHandshakes().end())
    return std::nullopt;
  return it->second;
}

}  // namespace core
}  // namespace base

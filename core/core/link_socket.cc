#include "core/core/link_socket.h"

#include <cstdio>
#include <cstdlib>

#include "base/location.h"
#include "core/core/global_config.h"
#include "core/core/handshakeprotocol/encrypt_algorithm/rsa_config.h"
#include "core/core/handshakeprotocol/handshake_request.h"
#include "core/core/link_packer.h"
#include "core/core/service_of.h"
#include "extension/encrypt/encrypt_impl.h"
#include "core/core/link_frame.h"
#include "core/core/link_sender.h"
#include "core/core/yub_core.h"
#include "extension/log/log.h"
#include "extension/memory/nexception.h"
#include "extension/memory/packet.h"
#include "extension/thread/framework_thread.h"
#include "net/proxy/proxy_conf.h"

namespace base {
namespace core {

namespace {

// Frames from this size on change hands with the buffer they were cut from.
constexpr size_t kHandOverFrameSize = 64 * 1024;

HandshakeCore MakeHandshakeCore(const std::weak_ptr<IYubCore>& core, uint16_t link_sid) {
  return HandshakeCore::FromCore(core, link_sid);
}

}  // namespace

LinkSocket::LinkSocket(std::weak_ptr<IYubCore> core, uint16_t link_sid, uint16_t auth_sid,
                       LinkSocketOptions options)
    : core_(core), link_sid_(link_sid), auth_sid_(auth_sid), options_(std::move(options)) {
  if (options_.handshake)
    handshake_manager_ =
        std::make_shared<HandshakeManager>(MakeHandshakeCore(core_, link_sid_), *options_.handshake);
  else
    handshake_manager_ = std::make_shared<HandshakeManager>(MakeHandshakeCore(core_, link_sid_));
  socket_.RegisterCallback(this);
  // The thread lives as long as the socket: every connection runs on it, so
  // a connect never waits for an old thread to stop, and what an earlier
  // connection left queued runs before the next one begins.
  // Numbered after its core, so that the core can check that link events
  // reach it from here.
  const std::shared_ptr<IYubCore> owner = core_.lock();
  link_thread_.reset(owner ? base::extension::CreateFrameworkThread(owner->LinkThreadId(), "Link thread")
                           : new nbase::FrameworkThread("Link thread"));
  if (!link_thread_->Start()) {
    YLOG_ERR("[connection]link thread failed to start.");
    link_thread_.reset();
  }
}

LinkSocket::~LinkSocket() {
  std::unique_ptr<nbase::FrameworkThread> thread;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    thread = std::move(link_thread_);
  }
  if (thread) {
    thread->task_runner()->PostTask(FROM_HERE, [this] { StopTimers(); connect_timer_.Stop(); });
    thread->Stop();
    thread.reset();
  }
  socket_.Close();
  socket_.UnregisterCallback();
  sender_.reset();
}

bool LinkSocket::Create() {
  decrypt_rc4_ = std::make_shared<nbase::Encrypt_Impl>();
  encrypt_rc4_ = std::make_shared<nbase::Encrypt_Impl>();
  (void)decrypt_rc4_->SetMethod(nbase::ENC_RC4);
  (void)encrypt_rc4_->SetMethod(nbase::ENC_RC4);
  sender_.reset(new LinkSender(this));
  return true;
}

void LinkSocket::SendEncryptPacket(const LinkFrame& frame, const nbase::Marshallable& body) {
  const std::string key = GetRandomRC4Key();
  if (decrypt_rc4_)
    (void)decrypt_rc4_->SetDecryptKey(key);
  if (encrypt_rc4_)
    (void)encrypt_rc4_->SetEncryptKey(key);
  std::string plain;
  {
    nbase::PackBuffer buffer;
    nbase::Pack pack(buffer);
    pack.push_varstr(key);
    plain.assign(pack.data(), pack.size());
  }
  {
    nbase::PackBuffer buffer;
    LinkPacker packer(buffer);
    frame.marshal(packer);
    body.marshal(packer);
    if (!packer.endpack())
      return;
    plain.append(packer.wire_data(), packer.wire_size());
  }
  std::string module;
  int version = 0;
  ReadRSAConfig(module, version);
  std::string cipher;
  if (!RSAEncrypt(plain, module, cipher))
    YLOG_ERR("[connection]older handshake: key encipherment failed.");
  if (!core_.lock())
    return;
  GetSessionKeyReqeust request;
  request.key_version = static_cast<uint32_t>(version);
  request.content = cipher;
  LinkFrame header(static_cast<uint8_t>(link_sid_), kHandshakeOldCid);
  if (sender_)
    (void)sender_->send(header, request);
}

void LinkSocket::RegisterSwitchLinkHostCallback(
    std::function<void(std::shared_ptr<IYubCore>, bool)> callback) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  should_switch_link_host_ = std::move(callback);
}

void LinkSocket::RegisterCallback(ILinkSocketCallback* callback) { callback_ = callback; }
void LinkSocket::UnregisterCallback() { callback_ = nullptr; }
ILinkSocketCallback* LinkSocket::GetCallback() const { return callback_; }

void LinkSocket::ResetEncrypt() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  encrypted_ = false;
  next_post_clear_ = true;
}

void LinkSocket::OnLinkServiceLoad() {
  std::shared_ptr<IYubCore> core = core_.lock();
  if (!core)
    return;
  auto* link = ServiceOf<ILinkService>(core, core->GetLinkServiceId());
  if (!link)
    return;
  auto check = ToWeakCallback([this](const nbase::Unpack& body, int cid) {
    ASymmetricKeyVersionUpdate(body, cid);
  });
  link->AttachASymmetricKeyVersionUpdate(
      [check](const nbase::Unpack& body, int cid) { check(body, cid); });
}

void LinkSocket::PostToLinkThread(std::function<void()> task) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!link_thread_ || !started_)
    return;
  link_thread_->task_runner()->PostTask(FROM_HERE, ToWeakCallback(std::move(task)));
}

void LinkSocket::PostSocketEvent(std::function<void()> event) {
  const uint64_t connection = connection_.load();
  PostToLinkThread([this, connection, event = std::move(event)] {
    // An event of a connection closed since: it must not reach the next one.
    if (connection == connection_.load())
      event();
  });
}

void LinkSocket::Connect(const char* host, int port, int timeout_s) {
  const std::string host_text = host ? host : "";
  std::lock_guard<std::recursive_mutex> guard(lock_);
  started_ = true;
  // The sending side's view of the new connection: its first frame is the
  // handshake. The link thread resets its own flags when the connection
  // begins there.
  handshake_sent_ = false;
  next_post_clear_ = false;
  closing_ = false;
  YLOG_APP("[connection]client init start.");
  PostToLinkThread([this, host_text, port, timeout_s] {
    BeginConnection();
    ConnectHelper(host_text, port, timeout_s);
  });
}

void LinkSocket::BeginConnection() {
  StopTimers();
  connect_timer_.Stop();
  CloseSocket();
  // Tasks of the old connection that ran before this one (its close, say)
  // may have marked the link closing: every frame after the new handshake
  // would then be refused.
  closing_ = false;
  connected_ = false;
  encrypted_ = false;
}

void LinkSocket::CloseSocket() {
  // Closing waits for an event the socket kit is delivering, so no event of
  // this connection comes after it; those already posted carry the old number.
  socket_.Close();
  socket_.UnregisterCallback();
  ++connection_;
}

void LinkSocket::ConnectHelper(const std::string& host, int port, int timeout_s) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  host_ = host;
  port_ = static_cast<uint16_t>(port);
  in_buffer_.Clear();
  ClearOutBuffer();
  const net::ProxyConfig proxy = net::ProxyConf::GetInstance()->GetConfig();
  socket_.SetProxy(&proxy);
  socket_.SetAddressFamily(GlobalConfig::GetInstance()->ip_protocol_version_);
  const base::TimeDelta timeout = options_.timing.connect_timeout > base::TimeDelta()
                                      ? options_.timing.connect_timeout
                                      : base::TimeDelta::FromSeconds(timeout_s);
  connect_timer_.Start(timeout, this, [this] { OnConnectTimeout(); });
  socket_.RegisterCallback(this);
  if (!socket_.Init(host, port)) {
    YLOG_ERR("[connection]client init error.");
    connect_timer_.Stop();
    OnClose(kConnectFailed);
  }
  YLOG_APP("[connection]client init over.");
}

void LinkSocket::OnConnectTimeout() {
  YLOG_ERR("[connection]client connection has been timeout while connection status is {0}")
      << connected_.load();
  // The socket is closed right away so that a late connect of this attempt
  // cannot report a link after the failure.
  CloseSocket();
  ReportDisConnected(kConnectFailed);
  CloseHelper();
}

void LinkSocket::OnConnect(int code) { PostSocketEvent([this, code] { ExcuteOnConnect(code); }); }
void LinkSocket::OnClose(int code) { PostSocketEvent([this, code] { ExcuteOnClose(code); }); }
void LinkSocket::OnReceive(int code, const void* data, size_t size) {
  std::string bytes(static_cast<const char*>(data), size);
  PostSocketEvent([this, code, bytes = std::move(bytes)]() mutable { ExcuteReceive(code, bytes); });
}
void LinkSocket::OnSend(int /*code*/) {
  PostSocketEvent([this] {
    if (OutBufferSize() != 0)
      SendBuffer();
  });
}

void LinkSocket::ExcuteOnConnect(int code) {
  YLOG_APP("[connection]client is connected, error_code:{0}") << code;
  if (in_buffer_.size() != 0 || OutBufferSize() != 0) {
    YLOG_WAR("[connection]client is connected and in/out buffer is not empty. {0}-{1}")
        << in_buffer_.size() << OutBufferSize();
    in_buffer_.Clear();
    ClearOutBuffer();
  }
  connect_timer_.Stop();
  connected_ = true;
  if (ILinkSocketCallback* callback = callback_)
    callback->OnConnected(static_cast<NetErrorCode>(code));
}

void LinkSocket::ExcuteOnClose(int code) {
  YLOG_APP("[connection]client has been disconnected while connection status was {0}, error_code:{1}")
      << connected_.load() << code;
  connect_timer_.Stop();
  if (!callback_.load()) {
    YLOG_APP("[connection]client has been disconnected and null callback has called.");
  } else {
    ReportDisConnected(connected_ ? kNetError : kConnectFailed);
    YLOG_APP("[connection]client has been disconnected and raise callback.");
  }
  CloseHelper();
}

void LinkSocket::ReportDisConnected(NetErrorCode code) {
  if (ILinkSocketCallback* callback = callback_)
    callback->OnDisConnected(code);
}

bool LinkSocket::SendPacket(const LinkFrame& frame, const nbase::Marshallable& body) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // A link made ahead of its first connect carries nothing yet: the sender
  // hears at once that nothing went, as it would with no link.
  if (!link_thread_ || !started_)
    return false;
  if (!handshake_sent_) {
    if (frame.sid != auth_sid_) {
      YLOG_WAR("[connection]packet {0}-{1} has been ignored before being encrypted")
          << frame.sid << frame.cid;
      return false;
    }
    if (!sender_ || !handshake_manager_->SendHandshakePacket(this, sender_.get(), frame, body)) {
      next_post_clear_ = false;
      YLOG_ERR("[connection]handshake not sent, link closed.");
      PostToLinkThread([this] {
        ReportDisConnected(kConnectFailed);
        CloseHelper();
      });
      return false;
    }
    handshake_sent_ = true;
    return true;
  }
  if (closing_ || !sender_)
    return false;
  return sender_->send(frame, body);
}

void LinkSocket::PostSendTask(const char* data, size_t size) {
  PostFrameBytes(nullptr, std::string(data, size));
}

void LinkSocket::PostPackedFrame(PackedFrame frame) {
  PostFrameBytes(std::make_shared<PackedFrame>(std::move(frame)), std::string());
}

void LinkSocket::PostFrameBytes(std::shared_ptr<PackedFrame> frame, std::string bytes) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const bool clear = next_post_clear_;
  next_post_clear_ = false;
  PostToLinkThread([this, frame = std::move(frame), bytes = std::move(bytes), clear] {
    if (!frame) {
      ExcuteSend(bytes.data(), bytes.size(), clear);
      return;
    }
    ExcuteSend(frame->data(), frame->size(), clear);
    // Its bytes are in the out buffer now: the buffer serves the next frame.
    KeepSpareBuffer(std::move(frame->buffer));
  });
}

void LinkSocket::GiveBackBuffer(nbase::PackBuffer buffer) { KeepSpareBuffer(std::move(buffer)); }

nbase::PackBuffer LinkSocket::TakeSpareBuffer() {
  std::lock_guard<std::mutex> guard(spare_lock_);
  return std::move(spare_);
}

void LinkSocket::KeepSpareBuffer(nbase::PackBuffer buffer) {
  if (!connected_)
    return;  // a closed link keeps no room
  std::lock_guard<std::mutex> guard(spare_lock_);
  if (buffer.capacity() > spare_.capacity())
    spare_ = std::move(buffer);
}

void LinkSocket::ReleaseRoom() {
  {
    std::lock_guard<std::mutex> guard(spare_lock_);
    spare_ = nbase::PackBuffer();
  }
  if (OutBufferSize() == 0) {
    std::string().swap(out_buffer_);
    out_offset_ = 0;
  }
  in_buffer_.ReleaseRoom();
}

void LinkSocket::ExcuteSend(const char* data, size_t size, bool clear) {
  send_idle_timer_.Start(options_.timing.send_idle, this, [this] { OnSendPing(); });
  if (clear) {
    out_buffer_.append(data, size);
    encrypted_ = true;
  } else {
    if (!encrypted_) {
      // Bytes of a connection whose handshake did not go out: never in the clear.
      YLOG_WAR("[connection]{0} bytes dropped: link not enciphered") << size;
      return;
    }
    // Written-out bytes are dropped first, so that a frame sealed into an
    // empty buffer becomes it without a copy.
    if (OutBufferSize() == 0)
      ClearOutBuffer();
    if (!handshake_manager_->Seal(data, size, out_buffer_)) {
      CloseOnBrokenStream("encipher failed");
      return;
    }
  }
  // One write for every frame queued behind this one: the flush runs after
  // the sends already posted.
  if (!flush_posted_) {
    flush_posted_ = true;
    PostToLinkThread([this] {
      flush_posted_ = false;
      SendBuffer();
    });
  }
}

// Writes until the socket is full or the buffer is empty: a full socket
// answers "would block" and the kit reports when it can take more (OnSend),
// so a large write keeps going as the socket drains.
void LinkSocket::SendBuffer() {
  while (OutBufferSize() != 0) {
    int written = -1;
    try {
      written = socket_.Write(out_buffer_.data() + out_offset_, OutBufferSize());
    } catch (...) {
      written = -1;
    }
    if (written > 0) {
      out_offset_ += static_cast<size_t>(written);
      continue;
    }
    if (written == 0 || net::TcpClientSocket::WouldBlock(false))
      break;
    CloseHelper();
    ReportDisConnected(kNetError);
    return;
  }
  if (OutBufferSize() == 0)
    ClearOutBuffer();
  else if (out_offset_ > OutBufferSize())
    CompactOutBuffer();
}

size_t LinkSocket::OutBufferSize() const { return out_buffer_.size() - out_offset_; }

void LinkSocket::ClearOutBuffer() {
  // The room stays for the next frame: fresh memory for a large frame costs
  // far more than its bytes. An idle link gives it back (ReleaseRoom).
  out_buffer_.clear();
  out_offset_ = 0;
}

void LinkSocket::CompactOutBuffer() {
  out_buffer_.erase(0, out_offset_);
  out_offset_ = 0;
}

void LinkSocket::ExcuteReceive(int /*code*/, std::string& data) {
  receive_idle_timer_.Stop();
  heart_ping_timer_.Stop();
  heart_ping_count_ = 0;
  ++receives_;
  receive_idle_timer_.Start(options_.timing.receive_idle, this, [this] { OnSendPing(); });
  if (data.empty())
    return;
  int read = -1;
  try {
    read = socket_.Read(data.data(), data.size());
  } catch (...) {
    read = -1;
  }
  if (read < 0 && !net::TcpClientSocket::WouldBlock(false)) {
    CloseHelper();
    ReportDisConnected(kNetError);
    return;
  }
  if (read <= 0)
    return;
  if (!encrypted_) {
    YLOG_ERR("[connection]receive message without encrypted.");
    const nbase::NException e("Receive Message While Not Encrypted", 5004);
    YLOG_APP("[connection] catch receive exception {0}  {1}.") << e.code() << std::string(e.what());
    return;
  }
  if (handshake_manager_->IsStreamCipher()) {
    // Deciphered where the bytes lie and cut into frames from there.
    if (!handshake_manager_->Decrypt(data.data(), data.size(), data)) {
      CloseOnBrokenStream("decipher failed");
      return;
    }
    in_buffer_.Append(data.data(), data.size());
    ParseBuffer();
    return;
  }
  bool more = handshake_manager_->OnReceiveSymmetricData(data.data(), data.size());
  if (handshake_manager_->HasReceiveFailed()) {
    CloseOnBrokenStream("malformed cipher unit");
    return;
  }
  while (more) {
    std::string unit;
    more = handshake_manager_->GetReceivedSymmetricPack(unit);
    std::string plain;
    if (!handshake_manager_->Decrypt(unit.data(), unit.size(), plain)) {
      CloseOnBrokenStream("decipher failed");
      return;
    }
    in_buffer_.Append(plain.data(), plain.size());
    ParseBuffer();
    if (closing_ && !connected_)
      return;
  }
}

void LinkSocket::ParseBuffer() {
  const bool intact = in_buffer_.Cut([this](const char* frame, size_t size) {
    ILinkSocketCallback* callback = callback_;
    if (!callback)
      return true;
    nbase::Unpack unpack(frame, size);
    // A large frame that ends the buffered bytes goes on in the buffer it
    // was cut from rather than copied.
    ReceivedFrameBuffer whole;
    whole.bytes = in_buffer_.TakeBufferOfLastFrame(kHandOverFrameSize);
    if (!whole.bytes.empty())
      whole.give_back = in_buffer_.GiveBack();
    bool parse_error = false;
    try {
      callback->OnPacket(unpack, whole.bytes.empty() ? nullptr : &whole);
    } catch (const std::exception&) {
      parse_error = true;
    }
    if (parse_error)
      callback->OnParseError();
    // Not taken (a compressed body is inflated elsewhere): the room is kept.
    if (!whole.bytes.empty() && whole.give_back)
      whole.give_back(std::move(whole.bytes));
    return true;
  });
  if (!intact)
    CloseOnBrokenStream("frame length out of range");
}

void LinkSocket::CloseOnBrokenStream(const char* why) {
  YLOG_ERR("[connection]link stream broken ({0}), closing.") << std::string(why);
  const bool was_connected = connected_;
  CloseHelper();
  in_buffer_.Clear();
  ReportDisConnected(was_connected ? kNetError : kConnectFailed);
}

void LinkSocket::StopTimers() {
  receive_idle_timer_.Stop();
  send_idle_timer_.Stop();
  heart_ping_timer_.Stop();
  heart_ping_count_ = 0;
}

void LinkSocket::CloseHelper() {
  closing_ = true;
  connected_ = false;
  ClearOutBuffer();
  ReleaseRoom();
  encrypted_ = false;
  StopTimers();
  CloseSocket();
  std::shared_ptr<IYubCore> core = core_.lock();
  const bool logged_in = core && core->GetLoginStatus() == kLoginStatusLogined;
  YLOG_APP("[connection]client is closing while login status is {0}") << logged_in;
  SetShouldSwitchLinkHost(!logged_in);
}

void LinkSocket::Close() { PostToLinkThread([this] { CloseHelper(); }); }

void LinkSocket::SetClosing() {
  closing_ = true;
  // The timers belong to the link thread: they are stopped there.
  PostToLinkThread([this] { StopTimers(); });
}

void LinkSocket::SetShouldSwitchLinkHost(bool forced) {
  std::shared_ptr<IYubCore> core = core_.lock();
  std::function<void(std::shared_ptr<IYubCore>, bool)> callback;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    callback = should_switch_link_host_;
  }
  if (core && callback)
    callback(core, forced);
}

void LinkSocket::ASymmetricKeyVersionUpdate(const nbase::Unpack& body, int cid) {
  handshake_manager_->ASymmetricKeyVersionUpdate(body, cid);
}

std::string LinkSocket::GetRandomRC4Key() {
  std::string key;
  while (key.size() < 16) {
    char digits[16];
    snprintf(digits, sizeof(digits), "%u", static_cast<unsigned>(rand()));
    key += digits;
  }
  return key.substr(0, 16);
}

base::TimeDelta LinkSocket::HeartPingTimeout() const {
  if (options_.timing.heart_ping_timeout > base::TimeDelta())
    return options_.timing.heart_ping_timeout;
  return base::TimeDelta::FromSeconds(GlobalConfig::GetInstance()->ping_timeout_);
}

void LinkSocket::OnSendPing() {
  YLOG_APP("[connection]client idle time works.");
  ReleaseRoom();
  heart_ping_count_ = 0;
  SendPingThenAwait(HeartPingTimeout());
}

// A ping leaves from the core thread, behind whatever frames the core still
// has to dispatch; its answer is awaited from when it left, not from when it
// was asked for: a core working through a flood the link read at once would
// otherwise see its ping unanswered, and a link that delivered all it had
// closed for it.
void LinkSocket::SendPingThenAwait(base::TimeDelta within) {
  heart_ping_timer_.Stop();
  std::shared_ptr<IYubCore> core = core_.lock();
  auto* link = core ? ServiceOf<ILinkService>(core, link_sid_) : nullptr;
  if (!link) {
    heart_ping_timer_.Start(within, this, [this] { OnShortHeartPingTimeout(); });
    return;
  }
  const uint64_t receives = receives_;
  const uint64_t connection = connection_.load();
  link->Invoke_Ping(ToWeakCallback([this, within, receives, connection] {
    PostToLinkThread([this, within, receives, connection] {
      // The connection closed since, or something came meanwhile: the count
      // began again, and the idle timer asks for the next ping.
      if (connection == connection_.load() && receives == receives_)
        heart_ping_timer_.Start(within, this, [this] { OnShortHeartPingTimeout(); });
    });
  }));
}

void LinkSocket::OnShortHeartPingTimeout() {
  ++heart_ping_count_;
  heart_ping_timer_.Stop();
  const int max_count = options_.timing.heart_ping_max_count;
  if (ILinkSocketCallback* callback = callback_)
    callback->OnHeartPingTimeout(host_, port_, static_cast<uint32_t>(max_count),
                                 static_cast<uint32_t>(heart_ping_count_));
  if (heart_ping_count_ >= max_count) {
    heart_ping_count_ = 0;
    OnHeartPingTimeout();
    return;
  }
  YLOG_ERR("[connection]client heart-pings has been timeout and start heart-ping with short timeout for {0} times.")
      << heart_ping_count_;
  SendPingThenAwait(options_.timing.short_heart_ping_timeout);
}

void LinkSocket::OnHeartPingTimeout() {
  YLOG_ERR("[connection]client heart-pings has been finally timeout.");
  OnClose(kNetError);
}

}  // namespace core
}  // namespace base

/*
 * Runs TCP and UDP clients on the socket kit's transports and counts the users that start and stop
 * the kit. The TCP client first collects handler, proxy, address family and timeout; Init then
 * creates a transport, sets these up on it and starts the connect. Events come back on the kit's
 * thread through a callback that holds only a weak reference to the client, and OnTcpCallback or
 * OnUdpCallback updates the connected flag before telling the handler. Close stops and drops the
 * transport, and a later Init creates a new one.
 */
#include "net/socket/socket_wrapper.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <mutex>

#include "extension/log/log.h"
#include "net/yub_net_util.h"
#include "socket/socket_kit.h"
#include "socket/transport.h"

namespace net {

// kProxyHttps lands in the default branch. TcpClientImpl::Init refuses to connect on -1, so a new
// ProxyType value stays refused until it gets a case here.
int ConvertNetProxyType(ProxyType type) {
  switch (type) {
    case kProxyNone: return socketkit::kProxyKindNone;
    case kProxyHttp: return socketkit::kProxyKindHttp;
    case kProxyHttp10: return socketkit::kProxyKindHttp10;
    case kProxySocks4: return socketkit::kProxyKindSocks4;
    case kProxySocks4a: return socketkit::kProxyKindSocks4a;
    case kProxySocks5: return socketkit::kProxyKindSocks5;
    default: return -1;  // HTTPS proxies and unknown values
  }
}

bool would_block(bool flag) {
  const int error = socketkit::LastError();
  if (error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS)
    return true;
  return error == 0 && flag;
}

namespace {

// Both SDK libraries start and clean up the socket layer, each in its own
// life cycle: the layer ends (its log routes cleared, its thread stopped)
// only with the last user.
std::mutex& UsersLock() {
  // Never deleted, so the lock still works while static objects are being destroyed.
  static std::mutex* lock = new std::mutex;  // used until process exit
  return *lock;
}
// Start-ups not yet matched by a clean-up; read and written only under UsersLock().
int g_users = 0;

}  // namespace

int NetStartup() {
  std::lock_guard<std::mutex> hold(UsersLock());
  // Counted before the result of Startup is known, so a failed start-up also needs its NetCleanup.
  ++g_users;
  return socketkit::Startup();
}

int NetCleanup() {
  std::lock_guard<std::mutex> hold(UsersLock());
  // With two users the first call takes the count from 2 to 1 and returns; the second takes it
  // from 1 to 0 and goes on. At 0 the left test fails, so the count cannot go negative.
  if (g_users > 0 && --g_users > 0)
    return 0;
  // These are the four levels InitLog routes to BridgeKitLog; a level added there must be cleared
  // here too.
  socketkit::SetLogCallback(socketkit::kLogInfo, nullptr);
  socketkit::SetLogCallback(socketkit::kLogError, nullptr);
  socketkit::SetLogCallback(socketkit::kLogWarn, nullptr);
  socketkit::SetLogCallback(socketkit::kLogFatal, nullptr);
  return socketkit::Cleanup();
}

namespace internal {
namespace {

const char kTcpIpv4Description[] = "TCP/IPV4 TRANSPORT";
const char kTcpIpv6Description[] = "TCP/IPV6 TRANSPORT";
const char kUdpIpv4Description[] = "UDP/IPV4 TRANSPORT";

// A descriptor of -1 can still mean a connect under way: -1 with EINPROGRESS gives true, -1 with
// ECONNREFUSED gives false. The kit's last error is read here, so call this directly after
// ConnectTo, with no other kit call between them.
bool StartedConnecting(int fd) {
  const int error = socketkit::LastError();
  return fd != -1 || error == 0 || error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS;
}

}  // namespace

// The handler pointer and the connected flag are atomic because OnTcpCallback uses them on the
// network thread while the owner's thread sets or reads them. The other fields are plain, so event
// code must not touch them.
struct TcpClientImpl::Fields {
  std::atomic<TcpClientHandler*> handler{nullptr};
  std::shared_ptr<socketkit::Transport> transport;
  ProxyConfig proxy;
  int fd = -1;
  std::atomic<bool> connected{false};
  int address_family_choice = 0;
  int connect_timeout_ms = 0;
};

TcpClientImpl::TcpClientImpl() : fields_(new Fields()) {}

TcpClientImpl::~TcpClientImpl() {
  Close();
  SetHandler(nullptr);
}

void TcpClientImpl::SetHandler(TcpClientHandler* handler) { fields_->handler = handler; }

TcpClientHandler* TcpClientImpl::handler() const { return fields_->handler; }

void TcpClientImpl::SetProxy(ProxyType type, const std::string& host, int port,
                             const std::string& user, const std::string& password) {
  fields_->proxy.host = host;
  // TcpClientSocket passes ProxyConfig::port, which is already 16 bits wide, so the cast loses
  // nothing there.
  fields_->proxy.port = static_cast<uint16_t>(port);
  fields_->proxy.user = user;
  fields_->proxy.password = password;
  fields_->proxy.type = type;
}

void TcpClientImpl::SetAddressFamily(int choice) { fields_->address_family_choice = choice; }

void TcpClientImpl::SetConnectTimeout(int milliseconds) { fields_->connect_timeout_ms = milliseconds; }

// Choice 1 takes IPv6 without asking the network. Choice 2 follows the active address family and
// looks at the host only when that family is unspecified; an active IPv4 network keeps the IPv4
// default.
int TcpClientImpl::CalcSocketType(const std::string& host, std::string* description) const {
  bool ipv6 = false;
  if (fields_->address_family_choice == 1) {
    ipv6 = true;
  } else if (fields_->address_family_choice == 2) {
    const AddressFamily active = YubNetUtil::GetActiveAddressFamily();
    if (active == ADDRESS_FAMILY_IPV6) {
      ipv6 = true;
    } else if (active == ADDRESS_FAMILY_UNSPECIFIED) {
      // The host's own family decides if it can be told; otherwise a test against the host does. A
      // host reported as ADDRESS_FAMILY_IPV6 gives kTransportTcpIpv6.
      AddressFamily family = ADDRESS_FAMILY_UNSPECIFIED;
      if (YubNetUtil::GetAddressFamily(host, family))
        ipv6 = family == ADDRESS_FAMILY_IPV6;
      else
        ipv6 = YubNetUtil::TestActiveAddressFamily(host) == ADDRESS_FAMILY_IPV6;
    }
  }
  *description = ipv6 ? kTcpIpv6Description : kTcpIpv4Description;
  return ipv6 ? socketkit::kTransportTcpIpv6 : socketkit::kTransportTcpIpv4;
}

// Callback, proxy and timeout are set before Start and ConnectTo, so they are in place for the
// first event. A failure after Create leaves the transport in fields_ until Close or the next
// Init.
bool TcpClientImpl::Init(const std::string& host, int port) {
  InitLog();
  std::string description;
  const int type = CalcSocketType(host, &description);
  fields_->transport = socketkit::Transport::Create(type, description);
  if (!fields_->transport) {
    YLOG_ERR("[net][TcpClientImpl::Init] create socket fail !");
    return false;
  }
  // The client owns the transport and the transport holds the callback, so a strong reference in
  // the callback would keep both alive forever. The client must be owned by a shared_ptr, or Init
  // throws.
  std::weak_ptr<TcpClientImpl> weak = weak_from_this();
  if (weak.expired())
    throw std::bad_weak_ptr();
  fields_->transport->SetCallback([weak](const socketkit::TransportEvent& event) {
    // The locked pointer keeps the client alive until the event has been handled.
    std::shared_ptr<TcpClientImpl> client = weak.lock();
    if (!client)
      return -1;
    return client->OnTcpCallback(event.type, event.local_fd, event.data, event.size);
  });
  const ProxyConfig& proxy = fields_->proxy;
  // A proxy counts only with both a type and a host; a type with an empty host connects directly.
  if (proxy.type != kProxyNone && !proxy.host.empty()) {
    const int kind = ConvertNetProxyType(proxy.type);
    if (kind < 0) {
      // Going direct would bypass a proxy the user asked for.
      YLOG_ERR("[net][TcpClientImpl::Init] proxy type {0} is not supported, connect refused.")
          << static_cast<int>(proxy.type);
      return false;
    }
    socketkit::ProxyInfo info;
    info.kind = kind;
    info.host = proxy.host;
    info.port = proxy.port;
    info.user = proxy.user;
    info.password = proxy.password;
    fields_->transport->SetProxy(info);
    YLOG_APP("[net][socket] through proxy type {0} at {1}:{2}")
        << static_cast<int>(proxy.type) << proxy.host << static_cast<unsigned>(proxy.port);
  }
  fields_->transport->SetConnectTimeout(fields_->connect_timeout_ms);
  if (fields_->transport->Start() != 0) {
    YLOG_ERR("[net][TcpClientImpl::Init] Failed to create {0}.") << fields_->transport->description();
    return false;
  }
  fields_->fd = fields_->transport->ConnectTo(host, static_cast<uint16_t>(port));
  if (StartedConnecting(fields_->fd)) {
    YLOG_APP("[net][socket] connecting fd = ({0}),{1}:{2} ") << fields_->fd << host << port;
    return true;
  }
  YLOG_ERR("[net][TcpClientImpl::Init] Failed to connect {0}.") << fields_->transport->description();
  return false;
}

int TcpClientImpl::OnTcpCallback(int type, int local_fd, const void* data, size_t size) {
  // This range test depends on the numeric order of the kit's event constants.
  if (type >= socketkit::kEventClosed && type <= socketkit::kEventConnected) {
    YLOG_APP("[net][socket] OnTcpCallback fd = ({0}),type {1},size:{2} ") << local_fd << type << size;
  }
  // Read once, so a SetHandler(nullptr) from another thread cannot turn the pointer null between
  // the test and the call.
  TcpClientHandler* target = handler();
  switch (type) {
    case socketkit::kEventClosed:
    case socketkit::kEventError:
      // An error and a close look the same to the handler: OnClose with code 0. The flag changes
      // first, so IsConnected() is already false inside OnClose.
      fields_->connected = false;
      if (target)
        target->OnClose(0);
      break;
    case socketkit::kEventConnected:
      fields_->connected = true;
      if (target)
        target->OnConnect(0);
      break;
    case socketkit::kEventData:
      if (target)
        target->OnReceive(0, data, size);
      break;
    case socketkit::kEventWritable:
      if (target)
        target->OnSend(0);
      break;
    default:
      break;
  }
  return 0;
}

int TcpClientImpl::Write(const void* data, size_t size) {
  if (!fields_->transport) {
    YLOG_ERR("[net][TcpClientImpl::Write] Write encounter tcp handler nullptr");
    return -1;
  }
  const int sent = fields_->transport->Send(data, static_cast<uint32_t>(size));
  // A non-zero result goes back unchanged. For 0 the last error decides: EAGAIN gives 0, meaning
  // try again later, while ECONNRESET, or no error at all, gives -1.
  if (sent != 0)
    return sent;
  const int error = socketkit::LastError();
  if (error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS)
    return 0;
  YLOG_ERR("[net][TcpClientImpl::Write] Failed to send data using {0}.") << fields_->transport->description();
  return -1;
}

// Reads nothing from the socket, as the bytes arrive through OnReceive; it only turns a size into
// a result. 512 gives 512, and 0 gives 0 on a "try again" error or else -1.
int TcpClientImpl::Read(const void* /*data*/, size_t size) {
  if (size != 0)
    return static_cast<int>(size);
  const int error = socketkit::LastError();
  if (error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS)
    return 0;
  YLOG_ERR("[net][TcpClientImpl::Read] receive fail");
  return -1;
}

void TcpClientImpl::Close() {
  if (fields_->transport) {
    // The callback goes first, so events raised by Stop do not reach the handler: the owner's own
    // Close brings no OnClose.
    fields_->transport->SetCallback(nullptr);
    fields_->transport->Stop();
    fields_->transport.reset();
  }
  fields_->fd = -1;
}

bool TcpClientImpl::IsConnected() const { return fields_->connected; }

namespace {
// All four kit levels end up in the same YLOG_PRO log, so the kit's level is not kept.
void BridgeKitLog(const std::string& message) { YLOG_PRO("[net][socket]{0}") << message; }
}  // namespace

// Sets the kit's process-wide log routes. Each TCP Init repeats it, which brings the routes back
// after a NetCleanup.
void TcpClientImpl::InitLog() {
  socketkit::SetLogLevel(socketkit::kLogInfo);
  socketkit::SetLogCallback(socketkit::kLogInfo, &BridgeKitLog);
  socketkit::SetLogCallback(socketkit::kLogError, &BridgeKitLog);
  socketkit::SetLogCallback(socketkit::kLogWarn, &BridgeKitLog);
  socketkit::SetLogCallback(socketkit::kLogFatal, &BridgeKitLog);
}

struct UDPClientImpl::Fields {
  std::atomic<UdpClientHandler*> handler{nullptr};
  std::shared_ptr<socketkit::Transport> transport;
  int fd = -1;
  std::atomic<bool> connected{false};
};

UDPClientImpl::UDPClientImpl() : fields_(new Fields()) {}

UDPClientImpl::~UDPClientImpl() {
  Close();
  SetHandler(nullptr);
}

void UDPClientImpl::SetHandler(UdpClientHandler* handler) { fields_->handler = handler; }

// Always IPv4 and without a proxy. Unlike the TCP Init, this one blocks the caller for up to 2000
// ms, and true means connected, not just started.
bool UDPClientImpl::Init(const std::string& host, int port) {
  fields_->transport = socketkit::Transport::Create(socketkit::kTransportUdpIpv4, kUdpIpv4Description);
  if (!fields_->transport) {
    YLOG_ERR("[net][UDPClientImpl::Init] create socket fail !");
    return false;
  }
  std::weak_ptr<UDPClientImpl> weak = weak_from_this();
  if (weak.expired())
    throw std::bad_weak_ptr();
  fields_->transport->SetCallback([weak](const socketkit::TransportEvent& event) {
    std::shared_ptr<UDPClientImpl> client = weak.lock();
    if (!client)
      return -1;
    return client->OnUdpCallback(event.type, event.data, event.size);
  });
  if (fields_->transport->Start() != 0) {
    YLOG_ERR("[net][UDPClientImpl::Init] Failed to create {0}.") << fields_->transport->description();
    return false;
  }
  fields_->fd = fields_->transport->ConnectTo(host, static_cast<uint16_t>(port));
  if (!StartedConnecting(fields_->fd)) {
    YLOG_ERR("[net][UDPClientImpl::Init] Failed to connect {0}.") << fields_->transport->description();
    return false;
  }
  constexpr int kWaitMs = 2000;
  if (fields_->transport->WaitUntilConnected(kWaitMs)) {
    // Read again because ConnectTo may have returned -1 while the connect was pending. Setting the
    // flag here makes IsConnected() true even if the connected event has not been handled yet.
    fields_->fd = fields_->transport->fd();
    fields_->connected = true;
    return true;
  }
  YLOG_ERR("[net][UDPClientImpl::Init] {0} milliseconds elapsed and the socket is still not connected.")
      << kWaitMs;
  // Without the callback, a connect that completes late cannot reach the handler after Init has
  // reported failure.
  fields_->transport->SetCallback(nullptr);
  fields_->transport->Stop();
  return false;
}

int UDPClientImpl::OnUdpCallback(int type, const void* data, size_t size) {
  UdpClientHandler* target = fields_->handler;
  switch (type) {
    case socketkit::kEventConnected:
      fields_->connected = true;
      if (target)
        target->OnConnect(0);
      break;
    case socketkit::kEventClosed:
      fields_->connected = false;
      if (target)
        target->OnClose(0);
      break;
    case socketkit::kEventData:
      if (target)
        target->OnReceive(0, data, size);
      break;
    // Writable events end here, since UdpClientHandler has no OnSend.
    default:
      break;
  }
  return 0;
}

int UDPClientImpl::Write(const void* data, size_t size) {
  const int sent = fields_->transport ? fields_->transport->Send(data, size) : 0;
  if (sent != 0)
    return sent;
  const int error = socketkit::LastError();
  if (error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS)
    return 0;
  // The transport may be null at this point, so the name falls back to the constant.
  YLOG_ERR("[net][UDPClientImpl::Write] Failed to send data using {0}.")
      << (fields_->transport ? fields_->transport->description() : std::string(kUdpIpv4Description));
  return -1;
}

int UDPClientImpl::Read(const void* /*data*/, size_t size) {
  if (size != 0)
    return static_cast<int>(size);
  const int error = socketkit::LastError();
  if (error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS)
    return 0;
  YLOG_ERR("[net][UDPClientImpl::Read] receive fail");
  return -1;
}

void UDPClientImpl::Close() {
  // A repeated Close finds no transport and does no harm.
  if (fields_->transport) {
    fields_->transport->Stop();
    fields_->transport.reset();
  }
  fields_->fd = -1;
}

bool UDPClientImpl::IsConnected() const { return fields_->connected; }

}  // namespace internal
}  // namespace net

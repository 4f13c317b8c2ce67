/*
 * Drives one socket from connect to close on the shared network thread, while other threads only
 * start, send, wait and stop. ConnectTo() posts the work there; the Impl then resolves names,
 * tries the addresses in turn, runs the proxy hand-shake if one is set, and reports through the
 * callback. The state and the descriptor are shared under Impl::lock, and state_changed wakes
 * waiting threads. Start() must precede ConnectTo(), and a transport connects only once. From the
 * posted connect until Shutdown() the Impl holds a reference to its own transport, so event
 * handlers have something to run on.
 */
#include "socket/transport.h"

#include <arpa/inet.h>
#include <event2/dns.h>
#include <event2/event.h>
#include <event2/util.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "socket/network_thread.h"
#include "socket/socket_kit.h"

namespace socketkit {
namespace {

// A connect moves forward through these, skipping kTunnelling without a proxy and the network
// thread's lookup for a numeric address. kClosed is final: a closed transport can't be connected
// again.
enum class State { kIdle, kResolving, kConnecting, kTunnelling, kConnected, kClosed };

bool IsNumericIpv4(const std::string& host) {
  in_addr address{};
  return inet_pton(AF_INET, host.c_str(), &address) == 1;
}

// Fills `address` when `host` is a numeric address of `family`.
bool NumericAddress(const std::string& host, uint16_t port, int family, sockaddr_storage* address,
                    socklen_t* length) {
  *address = sockaddr_storage{};
  // Only the transport's own family is tried, so an IPv4 literal on an IPv6 transport answers
  // false and goes through the lookup instead.
  if (family == AF_INET) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(address);
    if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) != 1)
      return false;
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    *length = sizeof(sockaddr_in);
    return true;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(address);
  if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) != 1)
    return false;
  v6->sin6_family = AF_INET6;
  v6->sin6_port = htons(port);
  *length = sizeof(sockaddr_in6);
  return true;
}

// Non-blocking, so that connect() answers EINPROGRESS rather than stalling the thread. TCP_NODELAY
// sends small writes at once instead of holding them back to be merged. Returns -1 with errno set
// when no socket can be made.
int OpenSocket(int family, bool udp) {
  const int s = socket(family, (udp ? SOCK_DGRAM : SOCK_STREAM) | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s >= 0 && !udp) {
    int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  }
  return s;
}

// A connect started on the thread that asked for it: the socket and what
// connect() answered (0, EINPROGRESS or a failure).
struct EarlyConnect {
  int fd = -1;
  int error = 0;
  sockaddr_storage address{};
  socklen_t length = 0;
};

}  // namespace

// Fields marked (locked) are shared with the threads that call Send,
// connected() and WaitUntilConnected; everything else is network-thread only.
struct Transport::Impl {
  Transport* owner = nullptr;
  int type = kTransportTcpIpv4;

  std::mutex lock;
  std::condition_variable state_changed;
  int fd = -1;                        // (locked)
  State state = State::kIdle;         // (locked)
  bool stopped = false;               // (locked)
  // True from the first Send() that found the socket full until the writable event is delivered,
  // so that repeated attempts ask for one notification only.
  bool want_writable = false;         // (locked)
  TransportCallback callback;         // (locked)
  ProxyInfo proxy;                    // (locked) until the connect starts
  int timeout_ms = 0;                 // (locked) until the connect starts
  bool started = false;               // (locked)

  std::string host;
  uint16_t port = 0;
  std::shared_ptr<Transport> self;  // keeps the transport alive while events are registered
  event* read_event = nullptr;
  event* write_event = nullptr;
  event* timer_event = nullptr;
  evdns_getaddrinfo_request* lookup = nullptr;
  std::vector<sockaddr_storage> addresses;
  std::vector<socklen_t> address_lengths;
  // Index of the next address to try; it moves on before the connect, so a later failure resumes
  // with the following one.
  size_t next_address = 0;
  // Reported when the addresses run out; each failed attempt replaces it.
  int last_connect_error = ECONNREFUSED;
  std::unique_ptr<ProxyTunnel> tunnel;
  // Hand-shake bytes the socket has not accepted yet; FlushTunnel() removes them from the front.
  std::string tunnel_out;

  bool is_udp() const { return type == kTransportUdpIpv4; }
  int family() const { return type == kTransportTcpIpv6 ? AF_INET6 : AF_INET; }

  State GetState() {
    std::lock_guard<std::mutex> guard(lock);
    return state;
  }
  void SetState(State next) {
    {
      std::lock_guard<std::mutex> guard(lock);
      state = next;
    }
    // Notified after the lock is released, so that a woken thread does not run straight into it.
    state_changed.notify_all();
  }

  // Hands an event to the callback with the lock released, since the callback may call Send() or
  // connected(), which take the same non-recursive mutex. Nothing is delivered once the transport
  // is stopped. `data` points into the caller's buffer and must be copied by a callback that wants
  // to keep it.
  void Deliver(int type_code, const void* data, size_t size) {
    TransportCallback copy;
    int local_fd;
    {
      std::lock_guard<std::mutex> guard(lock);
      if (stopped || !callback)
        return;
      copy = callback;
      local_fd = fd;
    }
    TransportEvent ev;
    ev.type = type_code;
    ev.local_fd = local_fd;
    ev.data = data;
    ev.size = size;
    copy(ev);
  }

  // Everything below runs on the network thread.

  void Begin() {
    int timeout;
    bool use_proxy;
    {
      std::lock_guard<std::mutex> guard(lock);
      if (stopped)
        return;
      timeout = timeout_ms;
      use_proxy = proxy.kind != kProxyKindNone;
    }
    SetState(State::kResolving);
    // One timer covers lookup, connect and proxy hand-shake together; Established() removes it.
    StartTimer(timeout);
    // The proxy is reached in whichever family its host has: the transport's
    // family is that of the target, which only the proxy connects to.
    Resolve(use_proxy ? proxy.host : host, use_proxy ? proxy.port : port, use_proxy ? AF_UNSPEC : family(),
            &Impl::OnPeerResolved);
  }

  // Takes over a connect that ConnectTo already started: the one address
  // there is to try.
  void BeginConnecting(const EarlyConnect& early) {
    int timeout;
    {
      std::lock_guard<std::mutex> guard(lock);
      timeout = timeout_ms;
      fd = early.fd;
    }
    StartTimer(timeout);
    addresses.push_back(early.address);
    address_lengths.push_back(early.length);
    // Marks the single address as used, so that if this connect fails later, TryNextAddress()
    // finds none left and reports the error.
    next_address = addresses.size();
    SetState(State::kConnecting);
    if (!OnConnectStarted(early.fd, early.error))
      Fail(last_connect_error);
  }

  // Zero or less means no time limit. The value is split into seconds and microseconds: 1500 ms
  // becomes 1 s and 500000 us.
  void StartTimer(int timeout) {
    if (timeout <= 0)
      return;
    timer_event = evtimer_new(NetworkThread::Get()->base(), &Impl::OnTimeout, this);
    timeval tv{timeout / 1000, (timeout % 1000) * 1000};
    evtimer_add(timer_event, &tv);
  }

  struct LookupContext {
    // Weak, so that a pending lookup does not keep the transport alive; OnLookup() drops the
    // answer when the transport is gone.
    std::weak_ptr<Transport> transport;
    void (Impl::*then)(int result, evutil_addrinfo* info);
  };

  // Starts an asynchronous lookup whose answer goes to `then`. The heap-allocated context belongs
  // to the request until OnLookup() takes it over, which it does for cancelled lookups as well.
  void Resolve(const std::string& name, uint16_t service_port, int address_family,
               void (Impl::*then)(int, evutil_addrinfo*)) {
    evutil_addrinfo hints{};
    hints.ai_family = address_family;
    hints.ai_socktype = is_udp() ? SOCK_DGRAM : SOCK_STREAM;
    hints.ai_protocol = is_udp() ? IPPROTO_UDP : IPPROTO_TCP;
    auto* context = new LookupContext{self, then};
    const std::string service = std::to_string(service_port);
    lookup = evdns_getaddrinfo(NetworkThread::Get()->dns(), name.c_str(), service.c_str(), &hints,
                               &Impl::OnLookup, context);
  }

  static void OnLookup(int result, evutil_addrinfo* info, void* arg) {
    std::unique_ptr<LookupContext> context(static_cast<LookupContext*>(arg));
    std::shared_ptr<Transport> transport = context->transport.lock();
    // After a cancel the Impl is left untouched, because Shutdown() has already cleared `lookup`.
    // The result list still has to be freed here.
    if (!transport || result == EVUTIL_EAI_CANCEL) {
      if (info)
        evutil_freeaddrinfo(info);
      return;
    }
    Impl* impl = transport->impl_.get();
    impl->lookup = nullptr;
    (impl->*(context->then))(result, info);
    // The list is freed only after the handler returns, so handlers must copy what they want to
    // keep, as OnPeerResolved() does with the addresses.
    if (info)
      evutil_freeaddrinfo(info);
  }

  void OnPeerResolved(int result, evutil_addrinfo* info) {
    // The transport may have been closed or timed out while the lookup was pending.
    if (GetState() != State::kResolving)
      return;
    if (result != 0 || !info) {
      Log(kLogError, "name lookup failed: %s", evutil_gai_strerror(result));
      Fail(EHOSTUNREACH);
      return;
    }
    for (evutil_addrinfo* it = info; it; it = it->ai_next) {
      sockaddr_storage storage{};
      memcpy(&storage, it->ai_addr, it->ai_addrlen);
      addresses.push_back(storage);
      address_lengths.push_back(static_cast<socklen_t>(it->ai_addrlen));
    }
    SetState(State::kConnecting);
    TryNextAddress();
  }

  // Opens a new socket for each address until one connects or is in progress. An attempt that
  // fails later comes back here through OnWritable(), so one refused address does not end the
  // connect while others remain.
  void TryNextAddress() {
    while (next_address < addresses.size()) {
      const size_t index = next_address++;
      const auto* address = reinterpret_cast<const sockaddr*>(&addresses[index]);
      // The family comes from the address, not from the transport: a proxy's host may resolve to
      // either one.
      const int s = OpenSocket(address->sa_family, is_udp());
      if (s < 0) {
        last_connect_error = errno;
        continue;
      }
      {
        std::lock_guard<std::mutex> guard(lock);
        fd = s;
      }
      // errno is read at once, before another call can overwrite it.
      const int error = connect(s, address, address_lengths[index]) == 0 ? 0 : errno;
      if (OnConnectStarted(s, error))
        return;
    }
    Fail(last_connect_error);
  }

  // `error` is what connect() answered on socket `s`; false when it failed
  // and the socket is closed.
  bool OnConnectStarted(int s, int error) {
    if (error == 0) {
      OnSocketConnected();
      return true;
    }
    if (error == EINPROGRESS) {
      // A pending connect makes the socket writable when it ends, whether it succeeded or failed;
      // OnWritable() finds out which.
      write_event = event_new(NetworkThread::Get()->base(), s, EV_WRITE, &Impl::OnWritable, this);
      event_add(write_event, nullptr);
      return true;
    }
    last_connect_error = error;
    CloseSocket();
    return false;
  }

  // The events go first, because libevent must not watch a descriptor that is already closed. fd
  // is cleared under the lock before close(): Send() holds that lock during its own call, so it
  // either finishes first or sees -1, and never writes to a reused descriptor number.
  void CloseSocket() {
    if (read_event) {
      event_free(read_event);
      read_event = nullptr;
    }
    if (write_event) {
      event_free(write_event);
      write_event = nullptr;
    }
    int old;
    {
      std::lock_guard<std::mutex> guard(lock);
      old = fd;
      fd = -1;
    }
    if (old >= 0)
      close(old);
  }

  // Serves three purposes, chosen by state: the end of a connect, room for more hand-shake bytes,
  // or room for the user's data. The event is not persistent, so it fires once for each
  // event_add().
  static void OnWritable(evutil_socket_t s, short, void* arg) {
    auto* impl = static_cast<Impl*>(arg);
    // Shutdown() drops the transport's own reference; this one keeps the Impl alive until the
    // handler returns.
    std::shared_ptr<Transport> keep = impl->self;
    const State state = impl->GetState();
    if (state == State::kConnecting) {
      event_free(impl->write_event);
      impl->write_event = nullptr;
      int error = 0;
      socklen_t length = sizeof(error);
      // SO_ERROR holds the outcome of the pending connect; 0 means it succeeded.
      getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length);
      if (error != 0) {
        impl->last_connect_error = error;
        impl->CloseSocket();
        impl->TryNextAddress();
        return;
      }
      impl->OnSocketConnected();
    } else if (state == State::kTunnelling) {
      impl->FlushTunnel();
    } else if (state == State::kConnected) {
      {
        std::lock_guard<std::mutex> guard(impl->lock);
        // Cleared before the callback runs, so that a Send() made inside it can ask for the next
        // notification.
        impl->want_writable = false;
      }
      impl->Deliver(kEventWritable, nullptr, 0);
    }
  }

  void OnSocketConnected() {
    int s;
    ProxyInfo tunnel_proxy;
    {
      std::lock_guard<std::mutex> guard(lock);
      s = fd;
      tunnel_proxy = proxy;
    }
    read_event = event_new(NetworkThread::Get()->base(), s, EV_READ | EV_PERSIST, &Impl::OnReadable, this);
    event_add(read_event, nullptr);
    if (tunnel_proxy.kind == kProxyKindNone) {
      Established(std::string());
      return;
    }
    SetState(State::kTunnelling);
    // Plain SOCKS4 needs the target's IPv4 address, so a host name takes a second lookup, during
    // which the state is already kTunnelling but `tunnel` is still null.
    if (tunnel_proxy.kind == kProxyKindSocks4 && !IsNumericIpv4(host)) {
      Resolve(host, port, AF_INET, &Impl::OnSocks4TargetResolved);
      return;
    }
    // The host doubles as the IPv4 argument: for SOCKS4 it is known to be numeric here, and the
    // other kinds ignore it.
    StartTunnel(host);
  }

  void OnSocks4TargetResolved(int result, evutil_addrinfo* info) {
    if (GetState() != State::kTunnelling)
      return;
    if (result != 0 || !info) {
      Log(kLogError, "SOCKS4 target lookup failed: %s", evutil_gai_strerror(result));
      Fail(EHOSTUNREACH);
      return;
    }
    char text[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(info->ai_addr)->sin_addr, text, sizeof(text));
    StartTunnel(text);
  }

  void StartTunnel(const std::string& target_ipv4) {
    ProxyInfo tunnel_proxy;
    {
      std::lock_guard<std::mutex> guard(lock);
      tunnel_proxy = proxy;
    }
    tunnel.reset(new ProxyTunnel(tunnel_proxy, host, port, target_ipv4));
    const std::string first = tunnel->Start();
    if (first.empty()) {
      Log(kLogError, "proxy hand-shake cannot start: %s", tunnel->error().c_str());
      Fail(EPROTO);
      return;
    }
    tunnel_out += first;
    FlushTunnel();
  }

  // Sends as much of tunnel_out as the socket takes. A partial send removes only what went out: if
  // 10 of 30 bytes are accepted, 20 stay queued. When the socket is full it arms the write event,
  // and OnWritable() calls back in to continue.
  void FlushTunnel() {
    int s;
    {
      std::lock_guard<std::mutex> guard(lock);
      s = fd;
    }
    while (!tunnel_out.empty()) {
      const ssize_t n = send(s, tunnel_out.data(), tunnel_out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        tunnel_out.erase(0, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!write_event)
          write_event = event_new(NetworkThread::Get()->base(), s, EV_WRITE, &Impl::OnWritable, this);
        event_add(write_event, nullptr);
        return;
      }
      Fail(n < 0 ? errno : ECONNRESET);
      return;
    }
  }

  // Ends the connect phase. The state changes before kEventConnected so that the callback can
  // already send, and bytes that came with the proxy's last reply follow as the first data. The
  // state is checked again in between, because that callback may have closed the transport.
  void Established(const std::string& leftover) {
    if (timer_event) {
      event_free(timer_event);
      timer_event = nullptr;
    }
    tunnel.reset();
    SetState(State::kConnected);
    Deliver(kEventConnected, nullptr, 0);
    if (!leftover.empty() && GetState() == State::kConnected)
      Deliver(kEventData, leftover.data(), leftover.size());
  }

  static void OnReadable(evutil_socket_t s, short, void* arg) {
    auto* impl = static_cast<Impl*>(arg);
    std::shared_ptr<Transport> keep = impl->self;
    char buffer[64 * 1024];
    // At most 8 rounds of 64 KiB, 512 KiB in all, so that one busy socket does not starve the
    // others on the shared thread. The read event is persistent and fires again while data
    // remains.
    for (int round = 0; round < 8; ++round) {
      const ssize_t n = recv(s, buffer, sizeof(buffer), MSG_DONTWAIT);
      if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
          return;
        impl->Fail(errno);
        return;
      }
      // Zero means end of stream on TCP only. On UDP it is an empty datagram, which goes on to be
      // delivered with size 0.
      if (n == 0 && !impl->is_udp()) {
        if (impl->GetState() == State::kConnected) {
          impl->Deliver(kEventClosed, nullptr, 0);
          impl->Shutdown();
        } else {
          // The peer closed before the connection was established, so this is reported as an error
          // and not as a normal close.
          impl->Fail(ECONNRESET);
        }
        return;
      }
      const State state = impl->GetState();
      if (state == State::kTunnelling) {
        if (!impl->tunnel) {
          impl->Fail(EPROTO);  // the proxy spoke before it was asked
          return;
        }
        std::string to_send;
        std::string leftover;
        const ProxyTunnel::Status status =
            impl->tunnel->OnData(buffer, static_cast<size_t>(n), &to_send, &leftover);
        if (status == ProxyTunnel::Status::kFailed) {
          Log(kLogError, "proxy hand-shake failed: %s", impl->tunnel->error().c_str());
          impl->Fail(ECONNREFUSED);
          return;
        }
        if (!to_send.empty()) {
          impl->tunnel_out += to_send;
          impl->FlushTunnel();
        }
        if (status == ProxyTunnel::Status::kDone)
          impl->Established(leftover);
      } else if (state == State::kConnected) {
        impl->Deliver(kEventData, buffer, static_cast<size_t>(n));
      }
      // A callback or a failed flush may have closed the socket, so `s` must not be read again.
      if (impl->GetState() == State::kClosed)
        return;
      // A read that did not fill the buffer has most likely drained the socket, which saves a
      // further recv() just to see EAGAIN.
      if (static_cast<size_t>(n) < sizeof(buffer))
        return;
    }
  }

  static void OnTimeout(evutil_socket_t, short, void* arg) {
    auto* impl = static_cast<Impl*>(arg);
    std::shared_ptr<Transport> keep = impl->self;
    if (impl->GetState() != State::kConnected) {
      Log(kLogError, "connect timed out");
      impl->Fail(ETIMEDOUT);
    }
  }

  // The error code is set before the event is delivered: the last error is per thread and the
  // callback runs on this one, so it can read the code with LastError(). Nothing happens once
  // closed, so an error is not reported twice.
  void Fail(int error) {
    if (GetState() == State::kClosed)
      return;
    SetLastError(error);
    Deliver(kEventError, nullptr, 0);
    Shutdown();
  }

  // Frees every event and the socket; the transport may be destroyed when
  // the caller's own reference goes.
  void Shutdown() {
    // `lookup` is cleared before the cancel, so that no pointer to the cancelled request is left
    // behind.
    if (lookup) {
      evdns_getaddrinfo_request* pending = lookup;
      lookup = nullptr;
      evdns_getaddrinfo_cancel(pending);
    }
    if (timer_event) {
      event_free(timer_event);
      timer_event = nullptr;
    }
    CloseSocket();
    tunnel.reset();
    SetState(State::kClosed);
    // Breaks the cycle of the transport owning itself, without which it would never be destroyed.
    // Moving the reference into a local delays the release until the members are no longer used.
    std::shared_ptr<Transport> release = std::move(self);
    (void)release;  // dropped after the caller's own reference
  }
};

std::shared_ptr<Transport> Transport::Create(int type, const std::string& description) {
  if (type != kTransportUdpIpv4 && type != kTransportTcpIpv4 && type != kTransportTcpIpv6)
    return nullptr;
  return std::shared_ptr<Transport>(new Transport(type, description));
}

Transport::Transport(int type, const std::string& description)
    : type_(type), description_(description), impl_(new Impl()) {
  impl_->owner = this;
  impl_->type = type;
}

Transport::~Transport() {
  // Only reached once no event is registered (the transport holds itself
  // while it has any); a socket that never got events is closed here.
  bool held = false;
  {
    std::lock_guard<std::mutex> guard(impl_->lock);
    if (impl_->fd >= 0)
      close(impl_->fd);
    // Only a transport that was started holds the network thread; this balances the one Hold()
    // made in Start().
    held = impl_->started;
  }
  if (held)
    NetworkThread::Release();
}

void Transport::SetCallback(TransportCallback callback) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->callback = std::move(callback);
}

void Transport::SetProxy(const ProxyInfo& proxy) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->proxy = proxy;
}

void Transport::SetConnectTimeout(int milliseconds) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->timeout_ms = milliseconds > 0 ? milliseconds : 0;
}

int Transport::Start() {
  std::lock_guard<std::mutex> guard(impl_->lock);
  // Repeated calls hold the network thread once, to match the single Release() in the destructor.
  if (!impl_->started)
    NetworkThread::Hold();
  impl_->started = true;
  return 0;
}

// Returns -1 in every case; LastError() tells the outcome. EINPROGRESS means the connect was
// accepted and its result will come through the callback, EINVAL that the transport was not
// started, was stopped or was used before, and EPROTONOSUPPORT that UDP was combined with a proxy.
int Transport::ConnectTo(const std::string& host, uint16_t port) {
  bool direct = false;
  {
    std::lock_guard<std::mutex> guard(impl_->lock);
    if (!impl_->started || impl_->stopped || impl_->state != State::kIdle) {
      SetLastError(EINVAL);
      return -1;
    }
    if (type_ == kTransportUdpIpv4 && impl_->proxy.kind != kProxyKindNone) {
      SetLastError(EPROTONOSUPPORT);
      return -1;
    }
    // Set under the lock before anything is posted, so that a second ConnectTo() is refused at
    // once.
    impl_->state = State::kResolving;
    direct = impl_->proxy.kind == kProxyKindNone;
  }
  // A numeric address needs no lookup: its connect starts here, so that the
  // server hears of it while the network thread is still being woken to
  // watch it.
  EarlyConnect early;
  if (direct && NumericAddress(host, port, impl_->family(), &early.address, &early.length)) {
    // The descriptor stays in `early` until the network thread takes it over. If no socket can be
    // opened, fd remains -1 and the posted task goes the ordinary way through Begin().
    early.fd = OpenSocket(early.address.ss_family, impl_->is_udp());
    if (early.fd >= 0)
      early.error = connect(early.fd, reinterpret_cast<const sockaddr*>(&early.address), early.length) == 0 ? 0 : errno;
  }
  std::shared_ptr<Transport> self = shared_from_this();
  NetworkThread::Get()->Post([self, host, port, early] {
    Impl* impl = self->impl_.get();
    {
      std::lock_guard<std::mutex> guard(impl->lock);
      // Stop() may have run before this task; the early socket has no other owner then and must be
      // closed here.
      if (impl->stopped) {
        if (early.fd >= 0)
          close(early.fd);
        return;
      }
    }
    impl->host = host;
    impl->port = port;
    impl->self = self;
    if (early.fd >= 0)
      impl->BeginConnecting(early);
    else
      impl->Begin();
  });
  SetLastError(EINPROGRESS);
  return -1;
}

// Returns the number of bytes accepted, which may be less than `size`, or 0 with the reason in
// LastError(). After EAGAIN the caller should wait for kEventWritable and then send the rest,
// since nothing is queued here.
int Transport::Send(const void* data, size_t size) {
  std::unique_lock<std::mutex> guard(impl_->lock);
  if (impl_->state != State::kConnected || impl_->fd < 0) {
    SetLastError(ENOTCONN);
    return 0;
  }
  const ssize_t n = send(impl_->fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n > 0)
    return static_cast<int>(n);
  const int error = n < 0 ? errno : 0;
  if (error == EAGAIN || error == EWOULDBLOCK) {
    if (!impl_->want_writable) {
      impl_->want_writable = true;
      std::shared_ptr<Transport> self = shared_from_this();
      // Released before the hand-over, because the posted task takes the same lock through
      // GetState() and fd().
      guard.unlock();
      NetworkThread::Get()->Post([self] {
        Impl* impl = self->impl_.get();
        if (impl->GetState() != State::kConnected)
          return;
        if (!impl->write_event)
          impl->write_event = event_new(NetworkThread::Get()->base(), self->fd(), EV_WRITE,
                                        &Impl::OnWritable, impl);
        event_add(impl->write_event, nullptr);
      });
    }
  }
  SetLastError(error);
  return 0;
}

// Also wakes on kClosed, so that a failed connect answers false without waiting out the time. Must
// not be called on the network thread, which would then be blocked from making the very change it
// waits for.
bool Transport::WaitUntilConnected(int milliseconds) {
  std::unique_lock<std::mutex> guard(impl_->lock);
  impl_->state_changed.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] {
    return impl_->state == State::kConnected || impl_->state == State::kClosed;
  });
  return impl_->state == State::kConnected;
}

void Transport::Stop() {
  {
    // Never started: nothing of it is on the network thread, which is not
    // started for it now.
    std::unique_lock<std::mutex> guard(impl_->lock);
    if (!impl_->started) {
      impl_->stopped = true;
      impl_->callback = nullptr;
      impl_->state = State::kClosed;
      guard.unlock();
      impl_->state_changed.notify_all();
      return;
    }
  }
  // The task captures a bare `this`, so this reference keeps the transport alive while Shutdown()
  // gives up the transport's own.
  std::shared_ptr<Transport> keep = shared_from_this();
  NetworkThread::Get()->RunAndWait([this] {
    {
      std::lock_guard<std::mutex> guard(impl_->lock);
      // Set on the network thread, so it cannot fall in the middle of an event handler there. From
      // here on Deliver() drops events, and a connect task still queued closes its socket and
      // returns.
      impl_->stopped = true;
      impl_->callback = nullptr;
    }
    if (impl_->GetState() != State::kIdle || impl_->self)
      impl_->Shutdown();
    else
      impl_->SetState(State::kClosed);
  });
}

bool Transport::connected() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->state == State::kConnected;
}

int Transport::fd() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->fd;
}

}  // namespace socketkit

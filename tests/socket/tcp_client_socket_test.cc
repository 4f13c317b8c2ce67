/*
 * Runs the TCP client, the link probe and the UDP client against servers on the loopback address.
 * Events come in on the network thread and are recorded by handlers under a mutex, while the test
 * thread waits on a condition variable or polls. Handlers are registered before Init, because an
 * event may follow at once. They are also declared before the socket that calls them, so that the
 * socket is destroyed first.
 */
#include "net/socket/tcp_client_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <functional>
#include <atomic>
#include <vector>

#include "net/socket/socket_wrapper.h"
#include "net/socket/zirezuz_link_service.h"
#include "socket/network_thread.h"
#include "support/poll_until.h"
#include "support/proxy_server.h"
#include "support/tcp_echo_server.h"

using testing_support::PollUntil;

namespace {

constexpr auto kGuard = std::chrono::seconds(20);  // only guards against a hang

class RecordingHandler : public net::TcpClientHandler {
 public:
  // Connect and close share last_code, so it holds the code of whichever came last; -1 means
  // neither has happened.
  void OnClose(int code) override { Note([&] { ++closes; last_code = code; }); }
  void OnConnect(int code) override { Note([&] { ++connects; last_code = code; }); }
  void OnReceive(int, const void* data, size_t size) override {
    // TCP keeps no message boundaries, so pieces are joined and tests wait for the total instead
    // of counting calls.
    Note([&] { received.append(static_cast<const char*>(data), size); });
  }
  void OnSend(int) override { Note([&] { ++sends; }); }

  // The predicate runs with the lock held, so it may read the fields directly but must not take
  // the lock itself. The result is false only if the predicate still fails when the guard time
  // ends.
  template <typename Predicate>
  bool WaitFor(Predicate predicate) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, kGuard, predicate);
  }

  std::mutex lock;
  std::condition_variable changed;
  int connects = 0;
  int closes = 0;
  int sends = 0;
  int last_code = -1;
  std::string received;

 private:
  template <typename F>
  void Note(F f) {
    {
      std::lock_guard<std::mutex> guard(lock);
      f();
    }
    // Notifying after the lock is released lets a woken waiter take it without blocking on this
    // thread.
    changed.notify_all();
  }
};

uint16_t ClosedPort() {
  // A port that was just free: connecting to it is refused.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // sin_port is still zero, so the kernel picks a free port and getsockname reads it back. The
  // socket never listens.
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  socklen_t length = sizeof(address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// Write may accept only part of the data. Zero means try again later, so the loop yields and
// retries from the same offset; a negative result fails the test and leaves this helper only, not
// the calling test.
void WriteAllOf(net::TcpClientSocket& socket, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    const int n = socket.Write(data.data() + sent, data.size() - sent);
    ASSERT_GE(n, 0);
    sent += static_cast<size_t>(n);
    if (n == 0)
      std::this_thread::yield();
  }
}

TEST(TcpClientSocket, ConnectsEchoesAndCloses) {
  ASSERT_EQ(net::NetStartup(), 0);
  testing_support::TcpEchoServer server;
  const uint16_t port = server.Start();
  RecordingHandler handler;
  net::TcpClientSocket socket;
  socket.RegisterCallback(&handler);
  ASSERT_TRUE(socket.Init("127.0.0.1", port));
  ASSERT_TRUE(handler.WaitFor([&] { return handler.connects == 1; }));
  EXPECT_EQ(handler.last_code, 0);

  // Large enough to fill the socket buffers: the rest goes after "try later".
  std::string payload(4 * 1024 * 1024, '\0');
  // Since 7 is odd, the pattern repeats only every 256 bytes, so most lost or swapped stretches
  // show up. Index 37 gives 259, for example, which is stored as 3.
  for (size_t i = 0; i < payload.size(); ++i)
    payload[i] = static_cast<char>(i * 7);
  WriteAllOf(socket, payload);
  ASSERT_TRUE(handler.WaitFor([&] { return handler.received.size() == payload.size(); }));
  // Comparing to a bool keeps a mismatch from printing two strings of four megabytes.
  EXPECT_TRUE(handler.received == payload);

  socket.Close();
  EXPECT_EQ(socket.Write("x", 1), -1);  // no transport any more
  EXPECT_EQ(handler.closes, 0);         // an own close reports nothing
}

// Holds the network thread inside OnReceive until the socket's destructor has
// returned, or until a guard runs out when the destructor waits for the call
// as it must. A destructor that returns under a running call lets the handler
// be freed while the call still uses it.
class SlowReceiver : public net::TcpClientHandler {
 public:
  void OnClose(int) override {}
  void OnConnect(int) override { connected.store(true); }
  void OnReceive(int, const void*, size_t) override {
    // Only the first call waits. If the data comes in several pieces, later calls return at once
    // and cannot overwrite the result.
    if (entered.exchange(true))
      return;
    std::unique_lock<std::mutex> guard(lock);
    changed.notify_all();
    // Waiting gives up the lock, which lets the test thread set destroyed. In a passing run nobody
    // sets it in time, because the destructor is itself waiting for this call, so the wait lasts
    // its full second and destroyed_under_call stays false.
    changed.wait_for(guard, std::chrono::seconds(1), [&] { return destroyed; });
    destroyed_under_call = destroyed;
    finished = true;
    changed.notify_all();
  }
  void OnSend(int) override {}

  // These two are atomic because the test polls them without the lock; the plain bools below are
  // used under it.
  std::atomic<bool> connected{false};
  std::atomic<bool> entered{false};
  std::mutex lock;
  std::condition_variable changed;
  bool destroyed = false;
  bool destroyed_under_call = false;
  bool finished = false;
};

TEST(TcpClientSocket, DestructorWaitsForARunningCallback) {
  ASSERT_EQ(net::NetStartup(), 0);
  testing_support::TcpEchoServer server;
  const uint16_t port = server.Start();
  SlowReceiver handler;
  auto socket = std::make_unique<net::TcpClientSocket>();
  socket->RegisterCallback(&handler);
  ASSERT_TRUE(socket->Init("127.0.0.1", port));
  ASSERT_TRUE(PollUntil([&] { return handler.connected.load(); }));
  WriteAllOf(*socket, "ping");
  ASSERT_TRUE(PollUntil([&] { return handler.entered.load(); }));
  // This has to block until OnReceive has returned. If it came back early, destroyed would be set
  // within the handler's second and the handler would record that.
  socket.reset();
  {
    std::lock_guard<std::mutex> guard(handler.lock);
    handler.destroyed = true;
  }
  handler.changed.notify_all();
  std::unique_lock<std::mutex> guard(handler.lock);
  // Waiting for finished also keeps the handler, a local of this test, alive until the callback is
  // done with it, even when the destructor did not wait.
  ASSERT_TRUE(handler.changed.wait_for(guard, kGuard, [&] { return handler.finished; }));
  EXPECT_FALSE(handler.destroyed_under_call);
}

// Keeps the kit's network thread inside one task until released.
class NetworkThreadHold {
 public:
  NetworkThreadHold() {
    // The constructor returns only once this task is running, so whatever is posted afterwards
    // queues behind it.
    socketkit::NetworkThread::Get()->Post([this] {
      std::unique_lock<std::mutex> guard(lock_);
      held_ = true;
      changed_.notify_all();
      // The wait gives up lock_, so Release can take it from another thread while the task sits
      // here.
      changed_.wait(guard, [this] { return released_; });
      // Told under the lock: the holder cannot go before this task has let
      // go of it.
      left_ = true;
      changed_.notify_all();
    });
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [this] { return held_; });
  }
  // Waits until the task has left: it still reads this object's members
  // while it wakes.
  ~NetworkThreadHold() {
    // Releasing a second time is harmless, so an earlier explicit Release does not disturb the
    // destructor.
    Release();
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [this] { return left_; });
  }
  void Release() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      released_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  // The flags go from held_ to released_ to left_ and are never reset, so each object holds the
  // thread once.
  bool held_ = false;
  bool released_ = false;
  bool left_ = false;
};

// A numeric address is connected from the thread that asks: the server has
// the connection while the network thread is still busy elsewhere, and the
// connected event follows once that thread is free.
TEST(TcpClientSocket, NumericAddressConnectsFromTheCallingThread) {
  ASSERT_EQ(net::NetStartup(), 0);
  testing_support::TcpEchoServer server;
  const uint16_t port = server.Start();
  RecordingHandler handler;
  net::TcpClientSocket socket;
  socket.RegisterCallback(&handler);
  {
    NetworkThreadHold hold;
    ASSERT_TRUE(socket.Init("127.0.0.1", port));
    // The network thread is stuck in the hold's task here, so an accepted connection can only have
    // been started by the calling thread.
    ASSERT_TRUE(PollUntil([&] { return server.accepted() == 1; }));
    // guard is declared after hold and so is destroyed first: the handler's lock is free again
    // before the network thread resumes and reports the connect.
    std::lock_guard<std::mutex> guard(handler.lock);
    EXPECT_EQ(handler.connects + handler.closes, 0);
  }
  ASSERT_TRUE(handler.WaitFor([&] { return handler.connects == 1; }));
  WriteAllOf(socket, "ping");
  ASSERT_TRUE(handler.WaitFor([&] { return handler.received == "ping"; }));
}

TEST(TcpClientSocket, NamesResolveWithoutBlocking) {
  testing_support::TcpEchoServer server;
  const uint16_t port = server.Start();
  RecordingHandler handler;
  net::TcpClientSocket socket;
  socket.RegisterCallback(&handler);
  ASSERT_TRUE(socket.Init("localhost", port));
  // Waiting for either event lets a failed connect end the test at once instead of using up the
  // guard time.
  ASSERT_TRUE(handler.WaitFor([&] { return handler.connects + handler.closes > 0; }));
  EXPECT_EQ(handler.connects, 1);
}

TEST(TcpClientSocket, PeerCloseAndRefusalReportOnClose) {
  {
    testing_support::TcpEchoServer server;
    const uint16_t port = server.Start();
    RecordingHandler handler;
    net::TcpClientSocket socket;
    socket.RegisterCallback(&handler);
    ASSERT_TRUE(socket.Init("127.0.0.1", port));
    ASSERT_TRUE(handler.WaitFor([&] { return handler.connects == 1; }));
    // The kernel can complete the client's connect before the server accepts it. Without this wait
    // DropAll might find no connection to drop.
    ASSERT_TRUE(PollUntil([&] { return server.accepted() == 1; }));
    server.DropAll();
    ASSERT_TRUE(handler.WaitFor([&] { return handler.closes == 1; }));
    // OnClose overwrote the code left by OnConnect, so this zero belongs to the peer's orderly
    // close.
    EXPECT_EQ(handler.last_code, 0);
  }
  RecordingHandler handler;
  net::TcpClientSocket socket;
  socket.RegisterCallback(&handler);
  ASSERT_TRUE(socket.Init("127.0.0.1", ClosedPort()));
  ASSERT_TRUE(handler.WaitFor([&] { return handler.closes == 1; }));
  // A refused connect is reported through OnClose alone, with no OnConnect before it.
  EXPECT_EQ(handler.connects, 0);
}

TEST(TcpClientSocket, ReadJudgesSizesOnly) {
  net::TcpClientSocket socket;
  char byte = 0;
  // Read returns the size it was given even though nothing is connected. The buffer has one byte,
  // so actually storing five would overrun it.
  EXPECT_EQ(socket.Read(&byte, 5), 5);
  EXPECT_EQ(socket.Write(&byte, 1), -1);
}

TEST(TcpClientSocket, TunnelsThroughEveryProxyKind) {
  testing_support::TcpEchoServer echo;
  const uint16_t echo_port = echo.Start();
  // The socks4 case has a name as its target, although that protocol carries only an IPv4 address,
  // so the name must be resolved before the request is built.
  struct Case {
    const char* name;
    testing_support::ProxyServer::Kind kind;
    net::ProxyType type;
    const char* target;
    const char* user;
  } cases[] = {
      {"socks4", testing_support::ProxyServer::Kind::kSocks, net::kProxySocks4, "localhost", ""},
      {"socks4a", testing_support::ProxyServer::Kind::kSocks, net::kProxySocks4a, "localhost", ""},
      {"socks5", testing_support::ProxyServer::Kind::kSocks, net::kProxySocks5, "127.0.0.1", ""},
      {"socks5 user", testing_support::ProxyServer::Kind::kSocks, net::kProxySocks5, "localhost", "ann"},
      {"http", testing_support::ProxyServer::Kind::kHttpConnect, net::kProxyHttp, "127.0.0.1", ""},
      {"http/1.0 user", testing_support::ProxyServer::Kind::kHttpConnect, net::kProxyHttp10, "127.0.0.1", "ann"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The colon in the password matters for HTTP: ann:pa:ss must be split at the first colon to
    // give back the right user and password.
    testing_support::ProxyServer proxy(c.kind, c.user, "pa:ss");
    net::ProxyConfig config;
    config.type = c.type;
    config.host = "127.0.0.1";
    config.port = proxy.Start();
    config.user = c.user;
    config.password = "pa:ss";
    RecordingHandler handler;
    net::TcpClientSocket socket;
    socket.RegisterCallback(&handler);
    socket.SetProxy(&config);
    ASSERT_TRUE(socket.Init(c.target, echo_port));
    ASSERT_TRUE(handler.WaitFor([&] { return handler.connects + handler.closes > 0; }));
    ASSERT_EQ(handler.connects, 1);
    WriteAllOf(socket, "through the tunnel");
    // The text is 18 bytes long and may come back in several pieces.
    ASSERT_TRUE(handler.WaitFor([&] { return handler.received.size() == 18; }));
    EXPECT_EQ(handler.received, "through the tunnel");
    // An echo alone would also come back over a direct connection; the recorded tunnel shows that
    // the proxy was used.
    ASSERT_EQ(proxy.tunnels().size(), 1u);
    socket.Close();
  }
}

TEST(TcpClientSocket, ProxyRefusalAndUnsupportedTypes) {
  testing_support::TcpEchoServer echo;
  const uint16_t echo_port = echo.Start();
  testing_support::ProxyServer proxy(testing_support::ProxyServer::Kind::kSocks, "ann", "right");
  net::ProxyConfig config;
  config.type = net::kProxySocks5;
  config.host = "127.0.0.1";
  config.port = proxy.Start();
  config.user = "ann";
  config.password = "wrong";
  {
    RecordingHandler handler;
    net::TcpClientSocket socket;
    socket.RegisterCallback(&handler);
    socket.SetProxy(&config);
    ASSERT_TRUE(socket.Init("127.0.0.1", echo_port));
    ASSERT_TRUE(handler.WaitFor([&] { return handler.closes == 1; }));
    EXPECT_EQ(handler.connects, 0);
    // The count is polled, so the proxy may still be catching up when the client has already seen
    // its close.
    EXPECT_TRUE(PollUntil([&] { return proxy.refused() == 1; }));
  }
  // An HTTPS proxy cannot be spoken: the connect is refused, never made direct.
  config.type = net::kProxyHttps;
  RecordingHandler handler;
  net::TcpClientSocket socket;
  socket.RegisterCallback(&handler);
  socket.SetProxy(&config);
  EXPECT_FALSE(socket.Init("127.0.0.1", echo_port));
  // A null proxy leaves the stored one; a proxy with no host is not used.
  socket.SetProxy(nullptr);
  // Init still fails, which shows that the null call did not clear the stored HTTPS proxy.
  EXPECT_FALSE(socket.Init("127.0.0.1", echo_port));
  config.host.clear();
  // The type is still HTTPS, but with an empty host the proxy is ignored and the same socket now
  // connects directly.
  socket.SetProxy(&config);
  ASSERT_TRUE(socket.Init("127.0.0.1", echo_port));
  ASSERT_TRUE(handler.WaitFor([&] { return handler.connects == 1; }));
  // Exactly one accept shows that neither the wrong password nor the two refused Init calls led to
  // a connection to the target.
  ASSERT_TRUE(PollUntil([&] { return echo.accepted() == 1; }));
}

struct ProbeEvents {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<int> events;
  void Add(int event) {
    {
      std::lock_guard<std::mutex> guard(lock);
      events.push_back(event);
    }
    changed.notify_all();
  }
  // Returns once the first event is in. Later ones are still added, so comparing the whole list
  // reveals an extra event.
  bool WaitForOne() {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, kGuard, [&] { return !events.empty(); });
  }
};

TEST(ZirezuzLinkService, ReportsConnectedRefusedAndTimedOut) {
  net::ZirezuzLinkService unmade;
  // Connect is refused until Create has supplied a callback.
  EXPECT_FALSE(unmade.Connect("127.0.0.1", 1, 1, 0, net::ProxyConfig()));

  testing_support::TcpEchoServer echo;
  const uint16_t echo_port = echo.Start();
  // Stands for a host that never answers, so only the one-second timeout can end that attempt. It
  // is reported with the same closed event as a refusal.
  testing_support::BlackholeListener blackhole;
  struct Case {
    const char* name;
    uint16_t port;
    unsigned timeout_s;
    int expected;
  } cases[] = {
      {"connected", echo_port, 5, net::kZirezuzLinkConnected},
      {"refused", ClosedPort(), 5, net::kZirezuzLinkClosed},
      {"silent host", blackhole.port(), 1, net::kZirezuzLinkClosed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeEvents seen;
    std::string seen_host;
    // The callback refers to seen and seen_host, so the probe is declared after them and destroyed
    // before them.
    net::ZirezuzLinkService probe;
    ASSERT_TRUE(probe.Create([&](net::ZirezuzLinkEvent event, net::ZirezuzNetErrorCode code,
                                 const char* host, unsigned short port) {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(port, c.port);
      // Stored before Add, whose lock makes the string visible to the test thread once WaitForOne
      // returns.
      seen_host = host;
      seen.Add(event);
    }));
    ASSERT_TRUE(probe.Connect("127.0.0.1", c.port, c.timeout_s, 0, net::ProxyConfig()));
    ASSERT_TRUE(seen.WaitForOne());
    probe.Close();
    // The full list must match, so a closed event caused by the probe's own Close after a connect
    // would fail here.
    EXPECT_EQ(seen.events, std::vector<int>{c.expected});
    EXPECT_EQ(seen_host, "127.0.0.1");
  }
}

class RecordingUdpHandler : public net::UdpClientHandler {
 public:
  void OnClose(int) override {}
  void OnConnect(int) override { connected = true; }
  void OnReceive(int, const void* data, size_t size) override {
    std::lock_guard<std::mutex> guard(lock);
    received.append(static_cast<const char*>(data), size);
    changed.notify_all();
  }
  std::atomic<bool> connected{false};
  std::mutex lock;
  std::condition_variable changed;
  std::string received;
};

TEST(UDPClientImpl, SendsAndReceivesDatagrams) {
  const int server = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(server, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  socklen_t length = sizeof(address);
  getsockname(server, reinterpret_cast<sockaddr*>(&address), &length);

  RecordingUdpHandler handler;
  // Init needs an object owned by a shared_ptr, as the last check of this test shows.
  auto client = std::make_shared<net::internal::UDPClientImpl>();
  client->SetHandler(&handler);
  ASSERT_TRUE(client->Init("127.0.0.1", ntohs(address.sin_port)));
  // UDP has no handshake, so the client counts as connected as soon as Init returns.
  EXPECT_TRUE(client->IsConnected());
  EXPECT_EQ(client->Write("ping", 4), 4);
  char buffer[16];
  sockaddr_in from{};
  socklen_t from_length = sizeof(from);
  // The client's port is chosen by the system, so the server learns it from this datagram and
  // sends the answer there.
  const ssize_t n = recvfrom(server, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &from_length);
  ASSERT_EQ(n, 4);
  sendto(server, "pong", 4, 0, reinterpret_cast<sockaddr*>(&from), from_length);
  {
    std::unique_lock<std::mutex> guard(handler.lock);
    ASSERT_TRUE(handler.changed.wait_for(guard, kGuard, [&] { return handler.received == "pong"; }));
  }
  client->Close();
  close(server);

  net::internal::UDPClientImpl unowned;
  // This object lives on the stack with no shared_ptr owning it, so Init cannot obtain a reference
  // to it and throws.
  EXPECT_THROW((void)unowned.Init("127.0.0.1", 9), std::bad_weak_ptr);
}

}  // namespace

#ifndef SOCKET_TRANSPORT_H_
#define SOCKET_TRANSPORT_H_

// One client connection of the kit. Created and driven from any thread;
// its events come on the kit's network thread. After Stop() returns no
// further event is delivered.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "socket/proxy_tunnel.h"

namespace socketkit {

enum TransportType : int {
  kTransportUdpIpv4 = 3,
  kTransportTcpIpv4 = 9,
  kTransportTcpIpv6 = 4104,
};

enum TransportEventType : int {
  kEventData = 0,
  kEventClosed = 1,
  kEventError = 2,
  kEventRemoved = 3,
  kEventConnected = 4,
  // The socket takes data again after a send that found it full.
  kEventWritable = 5,
};

struct TransportEvent {
  int type = kEventData;
  int local_fd = -1;
  const void* data = nullptr;
  size_t size = 0;
};

using TransportCallback = std::function<int(const TransportEvent& event)>;

class Transport : public std::enable_shared_from_this<Transport> {
 public:
  static std::shared_ptr<Transport> Create(int type, const std::string& description);
  ~Transport();

  int type() const { return type_; }
  const std::string& description() const { return description_; }

  // A null callback detaches: events still pending are dropped.
  void SetCallback(TransportCallback callback);
  // Tunnel through `proxy` (kind kProxyKindNone: connect directly).
  void SetProxy(const ProxyInfo& proxy);
  // 0 (the default): no time-out. Otherwise a connect (lookup, TCP connect
  // and proxy hand-shake) that takes longer ends with kEventError and
  // LastError() ETIMEDOUT on the network thread.
  void SetConnectTimeout(int milliseconds);

  [[nodiscard]] int Start();
  // Starts connecting to `host` (a name or a numeric address). Answers -1
  // with LastError() EINPROGRESS when the connect goes on in the background,
  // or -1 with another error when it cannot start.
  int ConnectTo(const std::string& host, uint16_t port);
  // Bytes taken, or 0 with LastError() set (EAGAIN when the socket is full:
  // a kEventWritable follows).
  int Send(const void* data, size_t size);
  // Waits until connected or failed; true when connected.
  bool WaitUntilConnected(int milliseconds);
  // Closes the socket and detaches the callback; no event after it returns.
  void Stop();

  bool connected() const;
  int fd() const;

  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

 private:
  struct Impl;
  Transport(int type, const std::string& description);

  const int type_;
  const std::string description_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace socketkit

#endif  // SOCKET_TRANSPORT_H_

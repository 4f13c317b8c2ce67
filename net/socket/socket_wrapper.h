#ifndef NET_SOCKET_SOCKET_WRAPPER_H_
#define NET_SOCKET_SOCKET_WRAPPER_H_

// TCP and UDP clients over the socket kit, and the start/stop of the kit.
// Init, Write, Read and Close run on the owner's thread; handler events come
// on the kit's network thread and the handler must move work to its own.

#include <cstddef>
#include <memory>
#include <string>

#include "net/proxy/proxy_config.h"
#include "zorvane_export.h"

namespace socketkit {
class Transport;
}

namespace net {

class TcpClientHandler {
 public:
  virtual void OnClose(int code) = 0;
  virtual void OnConnect(int code) = 0;
  virtual void OnReceive(int code, const void* data, size_t size) = 0;
  virtual void OnSend(int code) = 0;
};

class UdpClientHandler {
 public:
  virtual void OnClose(int code) = 0;
  virtual void OnConnect(int code) = 0;
  virtual void OnReceive(int code, const void* data, size_t size) = 0;
};

// The kit's proxy kind for a link proxy type; -1 for a type the kit cannot
// honour (an HTTPS proxy, unknown values), which refuses the connect.
int ConvertNetProxyType(ProxyType type);

// True when the kit's last error says "try again" (EAGAIN/EWOULDBLOCK or
// EINPROGRESS); otherwise true only when there is no error and `flag` is set.
bool would_block(bool flag);

// Start-up and clean-up of the socket layer: the SDK libraries call them
// during their own, so they are exported (the rest of this layer is not).
// Counted: each start-up is ended by one clean-up, and only the last one
// ends the layer, so one library's clean-up leaves the other's socket layer
// (its log routes included) running.
[[nodiscard]] ZORVANE_EXPORT int NetStartup();
ZORVANE_EXPORT int NetCleanup();

namespace internal {

struct TransportEventContext;

class TcpClientImpl : public std::enable_shared_from_this<TcpClientImpl> {
 public:
  TcpClientImpl();
  virtual ~TcpClientImpl();

  void SetHandler(TcpClientHandler* handler);
  // Stored only; applied by the next Init.
  void SetProxy(ProxyType type, const std::string& host, int port, const std::string& user,
                const std::string& password);
  // 1 IPv6, 2 by the network state, anything else IPv4.
  void SetAddressFamily(int choice);
  // Milliseconds the next connect may take before it fails with OnClose;
  // 0 (the default) leaves it to the system.
  void SetConnectTimeout(int milliseconds);
  // True when the connect was started; the outcome comes as an event.
  [[nodiscard]] bool Init(const std::string& host, int port);
  int Write(const void* data, size_t size);
  int Read(const void* data, size_t size);
  void Close();
  bool IsConnected() const;

  static void InitLog();
  // The transport type the next Init would use for `host`; fills `description`.
  int CalcSocketType(const std::string& host, std::string* description) const;

  int OnTcpCallback(int type, int local_fd, const void* data, size_t size);

 private:
  TcpClientHandler* handler() const;

  struct Fields;
  std::unique_ptr<Fields> fields_;
};

class UDPClientImpl : public std::enable_shared_from_this<UDPClientImpl> {
 public:
  UDPClientImpl();
  virtual ~UDPClientImpl();

  void SetHandler(UdpClientHandler* handler);
  [[nodiscard]] bool Init(const std::string& host, int port);
  int Write(const void* data, size_t size);
  int Read(const void* data, size_t size);
  void Close();
  bool IsConnected() const;

  int OnUdpCallback(int type, const void* data, size_t size);

 private:
  struct Fields;
  std::unique_ptr<Fields> fields_;
};

}  // namespace internal
}  // namespace net

#endif  // NET_SOCKET_SOCKET_WRAPPER_H_

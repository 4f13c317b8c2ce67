#ifndef NET_SOCKET_TCP_CLIENT_SOCKET_H_
#define NET_SOCKET_TCP_CLIENT_SOCKET_H_

// Facade over the TCP client; used on its owner's thread (the link thread).

#include <cstddef>
#include <memory>
#include <string>

#include "net/proxy/proxy_config.h"
#include "net/socket/socket_wrapper.h"

namespace net {

class TcpClientSocket {
 public:
  TcpClientSocket();
  // Closes like Close(): returns only once no handler call runs.
  virtual ~TcpClientSocket();

  void RegisterCallback(TcpClientHandler* handler);
  void UnregisterCallback();
  [[nodiscard]] bool Init(const std::string& host, int port);
  void SetProxy(const ProxyConfig* proxy);
  void SetAddressFamily(int choice);
  void SetConnectTimeout(int milliseconds);
  int Read(const void* data, size_t size);
  int Write(const void* data, size_t size);
  void Close();
  static bool WouldBlock(bool flag);

  TcpClientSocket(const TcpClientSocket&) = delete;
  TcpClientSocket& operator=(const TcpClientSocket&) = delete;

 private:
  std::shared_ptr<internal::TcpClientImpl> client_;
};

}  // namespace net

#endif  // NET_SOCKET_TCP_CLIENT_SOCKET_H_

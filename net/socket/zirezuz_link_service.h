#ifndef NET_SOCKET_ZIREZUZ_LINK_SERVICE_H_
#define NET_SOCKET_ZIREZUZ_LINK_SERVICE_H_

// Connect probe: tells whether a host can be reached (through a proxy).
// Made, connected and deleted by one caller; its callback runs on the
// socket kit's network thread.

#include <functional>
#include <memory>
#include <string>

#include "net/proxy/proxy_config.h"
#include "net/socket/socket_wrapper.h"
#include "zorvane_export.h"

namespace net {

class TcpClientSocket;

enum ZirezuzLinkEvent { kZirezuzLinkConnected = 1, kZirezuzLinkClosed = 2 };
using ZirezuzNetErrorCode = int;

class ZORVANE_EXPORT ZirezuzLinkService : public TcpClientHandler {
 public:
  using EventCallback = std::function<void(ZirezuzLinkEvent event, ZirezuzNetErrorCode code,
                                           const char* host, unsigned short port)>;

  ZirezuzLinkService();
  virtual ~ZirezuzLinkService();

  [[nodiscard]] bool Create(const EventCallback& callback);
  // The probe ends by itself after `timeout_s` seconds (0: never) with a
  // closed event, so a silent host cannot hang it.
  [[nodiscard]] bool Connect(const std::string& host, unsigned short port, unsigned int timeout_s,
                             int address_family, ProxyConfig proxy);
  bool Close();

  void OnClose(int code) override;
  void OnConnect(int code) override;
  void OnReceive(int code, const void* data, size_t size) override;
  void OnSend(int code) override;

 private:
  std::shared_ptr<TcpClientSocket> socket_;
  EventCallback callback_;
  std::string host_;
  unsigned short port_ = 0;
  unsigned int timeout_ = 0;
  ProxyConfig proxy_;
};

}  // namespace net

#endif  // NET_SOCKET_ZIREZUZ_LINK_SERVICE_H_

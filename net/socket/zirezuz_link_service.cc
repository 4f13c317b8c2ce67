/*
 * Runs one link connection on a TcpClientSocket and reports its connect and close events through a
 * single callback, with the link's host and port. Create must come before Connect, which stores
 * the target, hands over the settings and starts the connect.
 */
#include "net/socket/zirezuz_link_service.h"

#include "net/socket/tcp_client_socket.h"

namespace net {

ZirezuzLinkService::ZirezuzLinkService() = default;

ZirezuzLinkService::~ZirezuzLinkService() {
  if (socket_) {
    socket_->Close();
    socket_->UnregisterCallback();
  }
}

bool ZirezuzLinkService::Create(const EventCallback& callback) {
  socket_ = std::make_shared<TcpClientSocket>();
  callback_ = callback;
  // The socket keeps a plain pointer to this object, so the destructor has to close it first.
  socket_->RegisterCallback(this);
  return true;
}

bool ZirezuzLinkService::Connect(const std::string& host, unsigned short port, unsigned int timeout_s,
                                 int address_family, ProxyConfig proxy) {
  if (!socket_)
    return false;
  host_ = host;
  port_ = port;
  timeout_ = timeout_s;
  proxy_ = proxy;
  if (proxy_.type != kProxyNone && !proxy_.host.empty())
    socket_->SetProxy(&proxy_);
  socket_->SetAddressFamily(address_family);
  // Seconds become milliseconds: 15 gives 15000, and 0 leaves the limit to the system.
  socket_->SetConnectTimeout(static_cast<int>(timeout_s) * 1000);
  return socket_->Init(host, port);
}

bool ZirezuzLinkService::Close() {
  if (!socket_)
    return false;
  socket_->Close();
  return true;
}

void ZirezuzLinkService::OnConnect(int code) {
  // The host text belongs to host_, so a callback that keeps it must copy it.
  if (callback_)
    callback_(kZirezuzLinkConnected, code, host_.c_str(), port_);
}

void ZirezuzLinkService::OnClose(int code) {
  if (callback_)
    callback_(kZirezuzLinkClosed, code, host_.c_str(), port_);
}

void ZirezuzLinkService::OnReceive(int, const void*, size_t) {}
void ZirezuzLinkService::OnSend(int) {}

}  // namespace net

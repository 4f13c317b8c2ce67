/*
 * Forwards a link's socket calls to one TcpClientImpl, held by shared_ptr because its Init needs a
 * weak reference to itself. Handler, proxy, address family and timeout are set before Init, which
 * applies the settings to the new connection.
 */
#include "net/socket/tcp_client_socket.h"

namespace net {

TcpClientSocket::TcpClientSocket() : client_(std::make_shared<internal::TcpClientImpl>()) {}

// Closing waits for a handler call running on the network thread, so the
// handler may be freed as soon as the socket is gone.
TcpClientSocket::~TcpClientSocket() {
  if (!client_)
    return;
  client_->Close();
  client_->SetHandler(nullptr);
}

void TcpClientSocket::RegisterCallback(TcpClientHandler* handler) {
  if (client_)
    client_->SetHandler(handler);
}

void TcpClientSocket::UnregisterCallback() {
  if (client_)
    client_->SetHandler(nullptr);
}

bool TcpClientSocket::Init(const std::string& host, int port) {
  return client_ ? client_->Init(host, static_cast<uint16_t>(port)) : false;
}

void TcpClientSocket::SetProxy(const ProxyConfig* proxy) {
  // A null proxy leaves the earlier setting in place; going back to a direct connection takes a
  // ProxyConfig of type kProxyNone.
  if (client_ && proxy)
    client_->SetProxy(proxy->type, proxy->host, proxy->port, proxy->user, proxy->password);
}

void TcpClientSocket::SetAddressFamily(int choice) {
  if (client_)
    client_->SetAddressFamily(choice);
}

void TcpClientSocket::SetConnectTimeout(int milliseconds) {
  if (client_)
    client_->SetConnectTimeout(milliseconds);
}

// Only maps the size to a result, as TcpClientImpl::Read does; the bytes come through OnReceive.
int TcpClientSocket::Read(const void* data, size_t size) { return client_ ? client_->Read(data, size) : -1; }

int TcpClientSocket::Write(const void* data, size_t size) { return client_ ? client_->Write(data, size) : -1; }

void TcpClientSocket::Close() {
  if (client_)
    client_->Close();
}

bool TcpClientSocket::WouldBlock(bool flag) { return would_block(flag); }

}  // namespace net

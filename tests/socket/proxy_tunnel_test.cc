/*
 * Feeds ProxyTunnel hand-written proxy replies without opening a connection. Start yields the
 * first bytes for the proxy, then each Feed hands over reply bytes and returns a status, with the
 * next bytes to send in to_send and bytes meant for the tunnel's user in leftover. Replies are cut
 * at awkward places or joined together, so the tunnel has to keep its stage between calls.
 */
#include "socket/proxy_tunnel.h"

#include <gtest/gtest.h>

#include "net/socket/socket_wrapper.h"

namespace {

using socketkit::ProxyInfo;
using socketkit::ProxyTunnel;

ProxyInfo Proxy(int kind, const std::string& user = "", const std::string& password = "") {
  ProxyInfo info;
  info.kind = kind;
  info.host = "127.0.0.1";
  info.port = 1080;
  info.user = user;
  info.password = password;
  return info;
}

ProxyTunnel::Status Feed(ProxyTunnel& tunnel, const std::string& bytes, std::string* to_send,
                         std::string* leftover) {
  return tunnel.OnData(bytes.data(), bytes.size(), to_send, leftover);
}

TEST(ProxyTunnel, HttpConnectRequestAndReply) {
  ProxyTunnel tunnel(Proxy(socketkit::kProxyKindHttp, "ann", "s3cret"), "link.example", 8080, "");
  // The Basic value is the base64 form of ann:s3cret.
  EXPECT_EQ(tunnel.Start(),
            "CONNECT link.example:8080 HTTP/1.1\r\nHost: link.example:8080\r\n"
            "Proxy-Authorization: Basic YW5uOnMzY3JldA==\r\n\r\n");
  std::string to_send, leftover;
  // The cut falls inside the blank line that ends the headers, so its four bytes must be matched
  // across two reads.
  EXPECT_EQ(Feed(tunnel, "HTTP/1.1 200 OK\r\nX: y\r", &to_send, &leftover), ProxyTunnel::Status::kNeedMore);
  EXPECT_EQ(Feed(tunnel, "\n\r\nfirst", &to_send, &leftover), ProxyTunnel::Status::kDone);
  EXPECT_EQ(leftover, "first");
  EXPECT_TRUE(to_send.empty());
}

TEST(ProxyTunnel, HttpTenAndIpv6Target) {
  ProxyTunnel tunnel(Proxy(socketkit::kProxyKindHttp10), "::1", 443, "");
  // Brackets keep the colons of the address apart from the one before the port. With no user there
  // is no authorization header.
  EXPECT_EQ(tunnel.Start(), "CONNECT [::1]:443 HTTP/1.0\r\nHost: [::1]:443\r\n\r\n");
}

TEST(ProxyTunnel, HttpRefusalFails) {
  ProxyTunnel tunnel(Proxy(socketkit::kProxyKindHttp), "h", 1, "");
  tunnel.Start();
  std::string to_send, leftover;
  EXPECT_EQ(Feed(tunnel, "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n", &to_send, &leftover),
            ProxyTunnel::Status::kFailed);
  EXPECT_NE(tunnel.error().find("407"), std::string::npos);
}

TEST(ProxyTunnel, Socks4AndSocks4a) {
  ProxyTunnel v4(Proxy(socketkit::kProxyKindSocks4, "u"), "name", 0x1f90, "10.0.0.2");
  EXPECT_EQ(v4.Start(), std::string("\x04\x01\x1f\x90\x0a\x00\x00\x02u\x00", 10));
  std::string to_send, leftover;
  // A SOCKS4 reply is eight bytes and 0x5a grants the request, so the ninth byte is already
  // payload.
  EXPECT_EQ(Feed(v4, std::string("\x00\x5a\x00\x00\x00\x00\x00\x00z", 9), &to_send, &leftover),
            ProxyTunnel::Status::kDone);
  EXPECT_EQ(leftover, "z");

  ProxyTunnel v4a(Proxy(socketkit::kProxyKindSocks4a), "name", 80, "");
  EXPECT_EQ(v4a.Start(), std::string("\x04\x01\x00\x50\x00\x00\x00\x01\x00name\x00", 14));
  EXPECT_EQ(Feed(v4a, std::string("\x00\x5b\x00\x00\x00\x00\x00\x00", 8), &to_send, &leftover),
            ProxyTunnel::Status::kFailed);

  ProxyTunnel needs_address(Proxy(socketkit::kProxyKindSocks4), "name", 80, "");
  // Plain SOCKS4 can carry only an IPv4 address, so an empty Start signals that no request can be
  // made.
  EXPECT_TRUE(needs_address.Start().empty());
}

TEST(ProxyTunnel, Socks5WithUserAndPassword) {
  ProxyTunnel tunnel(Proxy(socketkit::kProxyKindSocks5, "ann", "pw"), "srv.test", 0x0102, "");
  EXPECT_EQ(tunnel.Start(), std::string("\x05\x02\x00\x02", 4));
  std::string to_send, leftover;
  EXPECT_EQ(Feed(tunnel, std::string("\x05\x02", 2), &to_send, &leftover), ProxyTunnel::Status::kNeedMore);
  // The literals are split because the a of ann would otherwise be read as part of the hex escape.
  EXPECT_EQ(to_send, std::string("\x01\x03" "ann" "\x02" "pw", 8));
  to_send.clear();
  EXPECT_EQ(Feed(tunnel, std::string("\x01\x00", 2), &to_send, &leftover), ProxyTunnel::Status::kNeedMore);
  EXPECT_EQ(to_send, std::string("\x05\x01\x00\x03\x08srv.test\x01\x02", 15));
  // Reply with a domain address, split over two reads, and data behind it.
  EXPECT_EQ(Feed(tunnel, std::string("\x05\x00\x00\x03\x02", 5), &to_send, &leftover),
            ProxyTunnel::Status::kNeedMore);
  // The length byte 2 came in the last read, so ab is the address, two bytes are the port, and the
  // rest is payload.
  EXPECT_EQ(Feed(tunnel, std::string("ab\x00\x01rest", 8), &to_send, &leftover), ProxyTunnel::Status::kDone);
  EXPECT_EQ(leftover, "rest");
}

TEST(ProxyTunnel, Socks5Refusals) {
  struct Case {
    std::string user;
    std::string replies;
  } cases[] = {
      {"", std::string("\x05\xff", 2)},                                         // no acceptable method
      {"ann", std::string("\x05\x02\x01\x01", 4)},                              // bad password
      {"", std::string("\x05\x00\x05\x05\x00\x01\x00\x00\x00\x00\x00\x00", 12)},  // connect refused
  };
  for (const Case& c : cases) {
    // Several stages arrive in one read: in the last case 05 00 accepts the method and the
    // following 05 05 refuses the connect.
    ProxyTunnel tunnel(Proxy(socketkit::kProxyKindSocks5, c.user, "pw"), "10.1.2.3", 9, "");
    tunnel.Start();
    std::string to_send, leftover;
    EXPECT_EQ(Feed(tunnel, c.replies, &to_send, &leftover), ProxyTunnel::Status::kFailed) << c.user;
  }
}

TEST(ProxyTunnel, LinkProxyTypesMapToKitKinds) {
  const std::pair<net::ProxyType, int> table[] = {
      {net::kProxyNone, 0}, {net::kProxyHttp, 1},   {net::kProxyHttp10, 2},
      {net::kProxyHttps, -1}, {net::kProxySocks4, 4}, {net::kProxySocks4a, 8},
      {net::kProxySocks5, 16}, {static_cast<net::ProxyType>(42), -1},
  };
  for (const auto& row : table)
    EXPECT_EQ(net::ConvertNetProxyType(row.first), row.second) << row.first;
}

}  // namespace

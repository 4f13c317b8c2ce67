/*
 * Runs the client half of a proxy hand-shake as a state machine over byte strings. Start() picks
 * the wire format from the proxy kind, returns the opening request and sets the step that says
 * which reply is due. OnData() appends each chunk to in_, which carries partial replies from call
 * to call, and walks the steps until it needs more bytes, finishes or fails. SOCKS5 takes several
 * exchanges, while HTTP and SOCKS4 settle on one reply. Start() must come first, because data fed
 * while the step is still idle fails the hand-shake.
 */
#include "socket/proxy_tunnel.h"

#include <arpa/inet.h>

#include <cstring>

namespace socketkit {
namespace {

// Packs three bytes into 24 bits and emits four six-bit table indexes, so "a:b" gives "YTpi". A
// tail is padded with '=': "a" gives "YQ==" and "a:" gives "YTo=". Empty input gives an empty
// string.
std::string Base64(const std::string& in) {
  static const char kTable[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Written as i + 2 < size() because size() - 2 would wrap around for inputs shorter than two
  // bytes.
  for (; i + 2 < in.size(); i += 3) {
    // Where char is signed, the uint8_t casts keep bytes of 0x80 and above from being
    // sign-extended over their neighbours' bits.
    const uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
    out += kTable[(v >> 18) & 63];
    out += kTable[(v >> 12) & 63];
    out += kTable[(v >> 6) & 63];
    out += kTable[v & 63];
  }
  if (i + 1 == in.size()) {
    const uint32_t v = uint8_t(in[i]) << 16;
    out += kTable[(v >> 18) & 63];
    out += kTable[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == in.size()) {
    const uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
    out += kTable[(v >> 18) & 63];
    out += kTable[(v >> 12) & 63];
    out += kTable[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// Writes the high byte first whatever the machine's byte order: 443 (0x01bb) becomes 0x01, 0xbb.
void AppendPort(std::string* out, uint16_t port) {
  out->push_back(static_cast<char>(port >> 8));
  out->push_back(static_cast<char>(port & 0xff));
}

// A colon in the host marks an IPv6 literal, which gets brackets to set its colons apart from the
// one before the port: "::1" and 443 give "[::1]:443".
std::string HostPortText(const std::string& host, uint16_t port) {
  const bool ipv6 = host.find(':') != std::string::npos;
  return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace

ProxyTunnel::ProxyTunnel(const ProxyInfo& proxy, const std::string& target_host,
                         uint16_t target_port, const std::string& target_ipv4)
    : proxy_(proxy), target_host_(target_host), target_port_(target_port), target_ipv4_(target_ipv4) {}

ProxyTunnel::Status ProxyTunnel::Fail(const std::string& why) {
  error_ = why;
  step_ = Step::kDone;
  return Status::kFailed;
}

std::string ProxyTunnel::Start() {
  std::string out;
  switch (proxy_.kind) {
    case kProxyKindHttp:
    case kProxyKindHttp10: {
      const std::string target = HostPortText(target_host_, target_port_);
      out = "CONNECT " + target + (proxy_.kind == kProxyKindHttp ? " HTTP/1.1\r\n" : " HTTP/1.0\r\n");
      out += "Host: " + target + "\r\n";
      if (!proxy_.user.empty())
        out += "Proxy-Authorization: Basic " + Base64(proxy_.user + ":" + proxy_.password) + "\r\n";
      out += "\r\n";
      step_ = Step::kHttpReply;
      break;
    }
    case kProxyKindSocks4:
    case kProxyKindSocks4a: {
      in_addr address{};
      if (proxy_.kind == kProxyKindSocks4) {
        // Plain SOCKS4 carries only a four-byte address, so without a dotted IPv4 target no
        // request can be built; step_ then stays kIdle.
        if (inet_pton(AF_INET, target_ipv4_.c_str(), &address) != 1) {
          error_ = "SOCKS4 needs an IPv4 target";
          return std::string();
        }
      } else {
        address.s_addr = htonl(1);  // 0.0.0.1: the proxy resolves the name
      }
      out.push_back(4);
      out.push_back(1);
      AppendPort(&out, target_port_);
      out.append(reinterpret_cast<const char*>(&address), 4);
      out += proxy_.user;
      out.push_back('\0');
      if (proxy_.kind == kProxyKindSocks4a) {
        out += target_host_;
        out.push_back('\0');
      }
      step_ = Step::kSocks4Reply;
      break;
    }
    case kProxyKindSocks5:
      out.push_back(5);
      // Offers method 0 (no authentication), and method 2 (user name and password) only when there
      // is a user name to send. The byte before the list is its length.
      if (proxy_.user.empty()) {
        out.push_back(1);
        out.push_back(0);
      } else {
        out.push_back(2);
        out.push_back(0);
        out.push_back(2);
      }
      step_ = Step::kSocks5Method;
      break;
    default:
      error_ = "unsupported proxy kind";
      return std::string();
  }
  return out;
}

// Picks the address type by trying to parse the host: 1 for IPv4, 4 for IPv6, otherwise 3 for a
// name, which the proxy resolves.
std::string ProxyTunnel::Socks5ConnectRequest() {
  std::string out{5, 1, 0};
  in_addr v4{};
  in6_addr v6{};
  if (inet_pton(AF_INET, target_host_.c_str(), &v4) == 1) {
    out.push_back(1);
    out.append(reinterpret_cast<const char*>(&v4), 4);
  } else if (inet_pton(AF_INET6, target_host_.c_str(), &v6) == 1) {
    out.push_back(4);
    out.append(reinterpret_cast<const char*>(&v6), 16);
  } else {
    out.push_back(3);
    out.push_back(static_cast<char>(target_host_.size()));
    out += target_host_;
  }
  AppendPort(&out, target_port_);
  return out;
}

ProxyTunnel::Status ProxyTunnel::OnData(const char* data, size_t size, std::string* to_send,
                                        std::string* leftover) {
  in_.append(data, size);
  for (;;) {
    switch (step_) {
      case Step::kHttpReply: {
        const size_t end = in_.find("\r\n\r\n");
        if (end == std::string::npos) {
          // Bounds what a proxy that never ends its headers can make in_ hold.
          if (in_.size() > 16 * 1024)
            return Fail("HTTP proxy reply too long");
          return Status::kNeedMore;
        }
        // "HTTP/1.x 200 ..."
        const size_t space = in_.find(' ');
        // A space found only beyond `end` lies in the tunnelled bytes, not in the status line. For
        // "HTTP/1.1 200 OK" the space is at index 8, and atoi reads 200 from index 9.
        if (in_.compare(0, 5, "HTTP/") != 0 || space == std::string::npos || space > end)
          return Fail("malformed HTTP proxy reply");
        const int status = atoi(in_.c_str() + space + 1);
        if (status < 200 || status > 299)
          return Fail("HTTP proxy answered " + std::to_string(status));
        *leftover = in_.substr(end + 4);
        step_ = Step::kDone;
        return Status::kDone;
      }
      case Step::kSocks4Reply:
        if (in_.size() < 8)
          return Status::kNeedMore;
        if (in_[1] != 0x5a)
          return Fail("SOCKS4 proxy refused the request (" + std::to_string(uint8_t(in_[1])) + ")");
        *leftover = in_.substr(8);
        step_ = Step::kDone;
        return Status::kDone;
      case Step::kSocks5Method: {
        if (in_.size() < 2)
          return Status::kNeedMore;
        const uint8_t method = uint8_t(in_[1]);
        if (in_[0] != 5)
          return Fail("not a SOCKS5 proxy");
        // Consumes only the method reply, so that the next pass of the loop can parse bytes that
        // came in the same chunk.
        in_.erase(0, 2);
        if (method == 0) {
          *to_send += Socks5ConnectRequest();
          step_ = Step::kSocks5Reply;
        } else if (method == 2 && !proxy_.user.empty()) {
          // Each length must fit the single byte that precedes its string.
          if (proxy_.user.size() > 255 || proxy_.password.size() > 255)
            return Fail("SOCKS5 user name or password too long");
          std::string auth{1};
          auth.push_back(static_cast<char>(proxy_.user.size()));
          auth += proxy_.user;
          auth.push_back(static_cast<char>(proxy_.password.size()));
          auth += proxy_.password;
          *to_send += auth;
          step_ = Step::kSocks5Auth;
        } else {
          return Fail("SOCKS5 proxy accepts no offered method");
        }
        continue;
      }
      case Step::kSocks5Auth:
        if (in_.size() < 2)
          return Status::kNeedMore;
        if (in_[1] != 0)
          return Fail("SOCKS5 proxy rejected the user name or password");
        in_.erase(0, 2);
        *to_send += Socks5ConnectRequest();
        step_ = Step::kSocks5Reply;
        continue;
      case Step::kSocks5Reply: {
        // Five bytes, because the fifth holds the name's length when the address type is 3.
        if (in_.size() < 5)
          return Status::kNeedMore;
        if (in_[0] != 5)
          return Fail("malformed SOCKS5 reply");
        if (in_[1] != 0)
          return Fail("SOCKS5 proxy refused the connect (" + std::to_string(uint8_t(in_[1])) + ")");
        // Four header bytes, the address and a two-byte port: 10 for IPv4, 22 for IPv6, 16 for a
        // nine-character name. The address is not used, but its length tells where the tunnelled
        // stream begins.
        size_t need = 0;
        switch (in_[3]) {
          case 1: need = 4 + 4 + 2; break;
          case 4: need = 4 + 16 + 2; break;
          case 3: need = 4 + 1 + uint8_t(in_[4]) + 2; break;
          default: return Fail("malformed SOCKS5 reply address");
        }
        if (in_.size() < need)
          return Status::kNeedMore;
        *leftover = in_.substr(need);
        step_ = Step::kDone;
        return Status::kDone;
      }
      case Step::kIdle:
      case Step::kDone:
        return Fail("unexpected proxy data");
    }
  }
}

}  // namespace socketkit

/*
 * Turns a proxy request frame into one HTTP exchange with a local endpoint and packs the result
 * into a tagged bag. OnRequest checks the session, the command and the body, in that order, then
 * hands the decoded bag to Forward, which checks host, path, method and headers before anything is
 * sent. Connection threads share only the port with SetEndpoint, so it is copied under the lock
 * and used after the lock is released.
 */
#include "devserver/dev_srvproxy_service.h"

#include <cstdlib>
#include <exception>

#include "devserver/dev_http_client.h"
#include "devserver/dev_log.h"

namespace testing_support {

namespace {

constexpr uint16_t kNotLoggedIn = 403;
constexpr uint16_t kUnknown = 404;
constexpr uint16_t kRefused = 414;
constexpr uint16_t kUnreachable = 502;

const char* const kMethods[] = {"GET", "POST", "PUT", "DELETE"};

bool SplitsHttp(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// "GET" for "0", ...; null for anything else.
const char* MethodName(const std::string& number) {
  // Exactly one character is accepted, so an empty text, "4" and "01" all give null; the range
  // test also keeps the index inside kMethods.
  if (number.size() != 1 || number[0] < '0' || number[0] > '3')
    return nullptr;
  return kMethods[number[0] - '0'];
}

// "Name: value" lines; false for a line without a name or with a bare CR.
bool ReadHeaderLines(const std::string& text, DevHttpHeaders* headers) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(start, end - start);
    // A last line without a newline has `end` at the text's size, so this steps past it and ends
    // the loop.
    start = end + 1;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.empty())
      continue;
    const size_t colon = line.find(':');
    if (colon == 0 || colon == std::string::npos || line.find('\r') != std::string::npos)
      return false;
    // Only spaces after the colon are skipped: "A:  b" gives {"A", "b"}, and "A:" is kept with an
    // empty value.
    const size_t value = line.find_first_not_of(' ', colon + 1);
    headers->emplace_back(line.substr(0, colon), value == std::string::npos ? "" : line.substr(value));
  }
  return true;
}

std::string HeaderText(const DevHttpHeaders& headers) {
  std::string text;
  for (const auto& header : headers)
    text += header.first + ": " + header.second + "\r\n";
  return text;
}

}  // namespace

void DevSrvProxyService::SetEndpoint(uint16_t port) {
  std::lock_guard<std::mutex> hold(lock_);
  port_ = port;
}

LoopbackFrame DevSrvProxyService::HttpMessage(const std::string& sender, const std::string& body, uint64_t number) {
  return DevPushFrame(kSid, kReceivedHttpMsg, WriteBag({{1, sender}, {2, body}, {3, std::to_string(number)}}));
}

LoopbackAction DevSrvProxyService::OnRequest(DevServerContext& server, const LoopbackFrame& request) {
  DevClient client;
  if (!server.sessions().Find(request.connection, &client))
    return LoopbackAction::Answer(kNotLoggedIn);
  if (request.cid != kSendHttpRequest)
    return LoopbackAction::Answer(kUnknown);
  WireBag bag;
  try {
    WireReader body(request.body);
    bag = ReadBag(body);
  } catch (const std::exception&) {
    return LoopbackAction::Answer(kRefused);
  }
  return Forward(bag);
}

LoopbackAction DevSrvProxyService::Forward(const WireBag& request) {
  DevHttpExchange exchange;
  exchange.host = BagTag(request, 1);
  exchange.target = BagTag(request, 2);
  const char* method = MethodName(BagTag(request, 3));
  if (exchange.host.empty() || !method || SplitsHttp(exchange.host) || SplitsHttp(exchange.target) ||
      exchange.host.find(' ') != std::string::npos || exchange.target.find(' ') != std::string::npos ||
      !ReadHeaderLines(BagTag(request, 4), &exchange.headers))
    return LoopbackAction::Answer(kRefused);
  exchange.method = method;
  // "a/b" becomes "/a/b", and an empty path becomes "/".
  if (exchange.target.empty() || exchange.target[0] != '/')
    exchange.target.insert(0, "/");
  exchange.body = BagTag(request, 5);
  uint16_t port = 0;
  {
    // Held just for the copy; a slow endpoint would otherwise block SetEndpoint and the other
    // requests.
    std::lock_guard<std::mutex> hold(lock_);
    port = port_;
  }
  DevHttpAnswer answer;
  if (port == 0 || !DevHttpSend(port, exchange, &answer)) {
    DevLog("proxy: " + exchange.method + " " + exchange.host + " unreachable");
    return LoopbackAction::Answer(kUnreachable);
  }
  DevLog("proxy: " + exchange.method + " " + exchange.host + " answered " + std::to_string(answer.status));
  // The 200 says that the endpoint answered at all; its own status, say 404, travels as text in
  // tag 6.
  return LoopbackAction::Answer(
      200, WriteBag({{4, HeaderText(answer.headers)}, {5, answer.body}, {6, std::to_string(answer.status)}}));
}

}  // namespace testing_support

/*
 * Serves one HTTP path with a JSON reply that points clients at the link server. The reply is
 * built anew for each request from the current link address, then passed through the test's
 * adjuster if one is set. The lock covers only the address and the adjuster, which tests may
 * change while the server runs.
 */
#include "devserver/dev_discovery.h"

#include <json/json.h>

namespace testing_support {

DevDiscovery::DevDiscovery() {
  http_.SetRecordRequests(false);
  // The handler keeps a pointer to this object, so the object must stay in place while the server
  // can call it.
  http_.SetHandler([this](const HttpRequestInfo& request) { return Answer(request); });
}

bool DevDiscovery::Start(uint16_t wanted_port) {
  // The port has to be set before the server starts listening.
  http_.SetWantedPort(wanted_port);
  return http_.Start();
}

void DevDiscovery::SetLinkAddress(const std::string& address) {
  std::lock_guard<std::mutex> guard(lock_);
  link_address_ = address;
}

void DevDiscovery::SetReplyAdjuster(std::function<void(HttpReply&)> adjust) {
  std::lock_guard<std::mutex> guard(lock_);
  adjust_ = std::move(adjust);
}

std::string DevDiscovery::ReplyBody() const {
  std::string link;
  {
    std::lock_guard<std::mutex> guard(lock_);
    link = link_address_;
  }
  Json::Value common(Json::objectValue);
  common["link"].append(link);
  // The dot is part of the key, not a path: this is a second member beside "link".
  common["link.default"].append(link);
  common["lbs"] = url();
  // Object-storage and relay lists are not served here; naming one entry each
  // keeps a client from asking for discovery again at every login.
  common["ulkdls"].append(base_url());
  common["turns"].append(link);
  Json::Value root(Json::objectValue);
  root["common"] = common;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, root);
}

std::vector<HttpRequestInfo> DevDiscovery::requests() const { return http_.requests(); }

HttpReply DevDiscovery::Answer(const HttpRequestInfo& request) {
  if (request.Path() != kPath)
    return HttpReply::Text(404, "not found");
  HttpReply reply = HttpReply::Text(200, ReplyBody());
  reply.headers.emplace_back("Content-Type", "application/json");
  // The adjuster is copied and run outside the lock. It may hold a reply for long, and one that
  // calls SetLinkAddress or ReplyBody would otherwise deadlock on the non-recursive mutex.
  std::function<void(HttpReply&)> adjust;
  {
    std::lock_guard<std::mutex> guard(lock_);
    adjust = adjust_;
  }
  if (adjust)
    adjust(reply);
  return reply;
}

}  // namespace testing_support

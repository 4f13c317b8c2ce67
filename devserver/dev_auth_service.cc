/*
 * Handles logins, logouts and kicks among the clients of one account, and tells the remaining
 * clients who came or went. The sessions table links these steps: Login adds the connection's
 * entry, Logout and KickOther remove entries, and NotifyOthers reads the account's entries to find
 * whom to push to.
 */
#include "devserver/dev_auth_service.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "devserver/dev_log.h"

namespace testing_support {
namespace {

// Varint count, then one bag per client.
std::string ClientList(const std::vector<DevClient>& clients) {
  std::string out;
  PutVarint(&out, static_cast<uint32_t>(clients.size()));
  for (const DevClient& client : clients)
    out += WriteBag(client.ToBag());
  return out;
}

}  // namespace

std::string DevAuthService::KickOutBody(uint32_t client_type, uint32_t reason) {
  std::string body;
  PutU32(&body, client_type);
  PutU32(&body, reason);
  return body;
}

LoopbackAction DevAuthService::OnRequest(DevServerContext& server, const LoopbackFrame& request) {
  switch (request.cid) {
    case kLogin:
      return Login(server, request);
    case kLogout:
      return Logout(server, request);
    case kKickOther:
      return KickOther(server, request);
    default:
      return LoopbackAction::Answer(404);
  }
}

LoopbackAction DevAuthService::Login(DevServerContext& server, const LoopbackFrame& request) {
  WireReader reader(request.body);
  const WireBag bag = ReadBag(reader);
  // A missing tag reads as an empty string, so a login without a token is checked with an empty
  // one, and one without tag 3 gets client type 0.
  auto tag = [&bag](uint32_t t) {
    auto it = bag.find(t);
    return it == bag.end() ? std::string() : it->second;
  };
  const std::string& app_key = server.accounts().app_key();
  const std::string account = DevAccountName(tag(19));
  const std::string on = " on connection " + std::to_string(request.connection);
  // The key is checked before the account, so a login with both wrong is answered kBadAppKey. An
  // empty fixture key skips this check.
  if (!app_key.empty() && tag(18) != app_key) {
    DevLog("login of " + account + on + " refused: wrong app key");
    return LoopbackAction::Answer(kBadAppKey);
  }
  if (!server.accounts().Check(account, tag(1000))) {
    DevLog("login of " + account + on + " refused: unknown account or wrong token");
    return LoopbackAction::Answer(kBadToken);
  }

  DevClient client;
  client.connection = request.connection;
  client.account = account;
  client.client_type = static_cast<uint32_t>(std::strtoul(tag(3).c_str(), nullptr, 10));
  client.os = tag(4);
  client.mac = tag(5);
  client.device_id = tag(13);
  client.custom_tag = tag(38);
  client.login_time = NowMs();

  // Taken before Add and without this connection's own earlier entry, so the answer lists other
  // clients only. If connections 4 and 7 are logged in and 7 logs in again, its answer lists 4.
  std::vector<DevClient> others = server.sessions().OfAccount(account);
  others.erase(std::remove_if(others.begin(), others.end(),
                              [&](const DevClient& c) { return c.connection == client.connection; }),
               others.end());
  server.sessions().Add(client);
  DevLog("login of " + account + on + " (client type " + tag(3) + ")");
  NotifyOthers(server, client, kNoticeLogin);

  WireBag answer;
  answer[102] = std::to_string(request.connection);  // the connection id
  return LoopbackAction::Answer(200, WriteBag(answer) + ClientList(others));
}

LoopbackAction DevAuthService::Logout(DevServerContext& server, const LoopbackFrame& request) {
  DevClient leaving;
  // Remove hands back the entry, which the notice still needs after it has left the table. A
  // connection that was not logged in causes no notice but is answered 200 as well.
  if (server.sessions().Remove(request.connection, &leaving))
    NotifyOthers(server, leaving, kNoticeLogout);
  return LoopbackAction::Answer(200);
}

LoopbackAction DevAuthService::KickOther(DevServerContext& server, const LoopbackFrame& request) {
  DevClient kicker;
  if (!server.sessions().Find(request.connection, &kicker))
    return LoopbackAction::Answer(403);
  WireReader reader(request.body);
  std::vector<std::string> wanted;
  for (uint32_t count = reader.Varint(); count > 0; --count)
    wanted.push_back(reader.VarStr());

  std::vector<std::string> kicked;
  for (const DevClient& other : server.sessions().OfAccount(kicker.account)) {
    // The kicker stays even when its own device id is in the list. An id that matches no client is
    // passed over, and two clients with the same id are both kicked, so the answer names that id
    // twice.
    if (other.connection == kicker.connection ||
        std::find(wanted.begin(), wanted.end(), other.device_id) == wanted.end())
      continue;
    // With the entry gone, OnClosed finds nothing when this connection closes later, so the kick
    // is not followed by a logout notice.
    server.sessions().Remove(other.connection);
    server.PushTo(other.connection,
                  DevPushFrame(kSid, kKickOutPush, KickOutBody(kicker.client_type, kReasonKickedByOther)));
    kicked.push_back(other.device_id);
  }
  std::string body;
  PutVarint(&body, static_cast<uint32_t>(kicked.size()));
  for (const std::string& id : kicked)
    PutVarStr(&body, id);
  return LoopbackAction::Answer(200, body);
}

void DevAuthService::OnClosed(DevServerContext& server, int connection) {
  DevClient gone;
  if (server.sessions().Find(connection, &gone))
    NotifyOthers(server, gone, kNoticeLogout);
}

void DevAuthService::NotifyOthers(DevServerContext& server, const DevClient& about, uint8_t type) {
  // The body is one type byte and then a client list of length one: the count 1 and the bag of
  // `about`.
  std::string body(1, static_cast<char>(type));
  body += ClientList({about});
  for (const DevClient& other : server.sessions().OfAccount(about.account))
    if (other.connection != about.connection)
      server.PushTo(other.connection, DevPushFrame(kSid, kMultiSpotPush, body));
}

}  // namespace testing_support

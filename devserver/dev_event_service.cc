/*
 * Keeps two tables in memory, the subscriptions and the latest event per publisher and type, and
 * answers requests from them. OnRequest turns the connection into a logged-in client first, so the
 * handlers take the acting account from the session and not from the body. Publish stores an event
 * and collects its subscribers under one hold of lock_, then pushes after releasing it. A
 * concurrent Subscribe with sync set therefore either is in that list or finds the event in
 * latest_.
 */
#include "devserver/dev_event_service.h"

#include <cstdlib>
#include <utility>

namespace testing_support {

namespace {

constexpr uint16_t kNotLoggedIn = 403;

// A missing tag and a text that is no number both read as 0, so callers cannot tell them from a
// sent "0".
uint64_t NumberOf(const WireBag& bag, uint32_t tag) {
  auto it = bag.find(tag);
  return it == bag.end() ? 0 : std::strtoull(it->second.c_str(), nullptr, 10);
}

// The list follows the request's bag in the body, so the bag has to be read first.
std::vector<std::string> ReadAccounts(WireReader& body) {
  std::vector<std::string> accounts;
  for (uint32_t count = body.Varint(); count > 0; --count)
    accounts.push_back(DevAccountName(body.VarStr()));
  return accounts;
}

// Writes the layout ReadAccounts reads, the count and then the names; an empty list is still a
// count of 0.
std::string AccountList(const std::vector<std::string>& accounts) {
  std::string out;
  PutVarint(&out, static_cast<uint32_t>(accounts.size()));
  for (const std::string& account : accounts)
    PutVarStr(&out, account);
  return out;
}

std::string BagList(const std::vector<WireBag>& bags) {
  std::string out;
  PutVarint(&out, static_cast<uint32_t>(bags.size()));
  for (const WireBag& bag : bags)
    out += WriteBag(bag);
  return out;
}

}  // namespace

LoopbackAction DevEventService::OnRequest(DevServerContext& server, const LoopbackFrame& request) {
  DevClient client;
  if (!server.sessions().Find(request.connection, &client))
    return LoopbackAction::Answer(kNotLoggedIn);
  WireReader body(request.body);
  switch (request.cid) {
    case kPublish:
      return Publish(server, client, body);
    case kSubscribe:
      return Subscribe(server, client, body, true);
    case kUnSubscribe:
      return Subscribe(server, client, body, false);
    case kBatchUnSubscribe:
      return BatchUnSubscribe(client, body);
    case kQuery:
      return Query(client, body, false);
    case kBatchQuery:
      return Query(client, body, true);
    default:
      return LoopbackAction::Answer(404);
  }
}

// The answer carries the completed event, which is how the publisher learns its server id and
// time.
LoopbackAction DevEventService::Publish(DevServerContext& server, const DevClient& from, WireReader& body) {
  WireBag event = ReadBag(body);
  const uint32_t type = static_cast<uint32_t>(NumberOf(event, 1));
  std::vector<std::string> subscribers;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // These assignments replace whatever the client sent under the same tags, so it cannot choose
    // its publisher name or server id.
    event[10] = std::to_string(NowMs());
    event[11] = std::to_string(next_server_id_++);
    event[12] = std::to_string(from.client_type);
    event[103] = from.account;
    event[106] = std::to_string(from.connection);
    latest_[{from.account, type}] = event;
    // The publisher is the second part of the key, so there is no range to look up and the whole
    // table is scanned.
    for (const auto& entry : subscriptions_)
      if (std::get<1>(entry.first) == from.account && std::get<2>(entry.first) == type)
        subscribers.push_back(std::get<0>(entry.first));
  }
  const LoopbackFrame push = DevPushFrame(kSid, kEventPush, WriteBag(event));
  // Uses only local copies, so lock_ is not held while pushing. A subscriber with two clients gets
  // two pushes.
  for (const std::string& subscriber : subscribers)
    for (const DevClient& client : server.sessions().OfAccount(subscriber))
      server.PushTo(client.connection, push);
  return LoopbackAction::Answer(200, WriteBag(event));
}

LoopbackAction DevEventService::Subscribe(DevServerContext& server, const DevClient& from, WireReader& body,
                                          bool add) {
  const WireBag request = ReadBag(body);
  const uint32_t type = static_cast<uint32_t>(NumberOf(request, 1));
  const std::vector<std::string> accounts = ReadAccounts(body);
  std::vector<std::string> refused;
  std::vector<WireBag> current;
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (const std::string& publisher : accounts) {
      if (!server.accounts().Known(publisher)) {
        refused.push_back(publisher);
        continue;
      }
      const SubscriptionKey key(from.account, publisher, type);
      if (!add) {
        // Erasing a key that is not there does nothing, so a known account that was never
        // subscribed to is not reported as refused.
        subscriptions_.erase(key);
        continue;
      }
      // Creates the entry or refreshes an existing one; subscribing again replaces ttl, sync and
      // time.
      Subscription& subscription = subscriptions_[key];
      subscription.ttl = NumberOf(request, 2);
      subscription.sync = static_cast<uint32_t>(NumberOf(request, 3));
      subscription.time = NowMs();
      auto latest = latest_.find({publisher, type});
      if (subscription.sync == 1 && latest != latest_.end())
        current.push_back(latest->second);
    }
  }
  if (!current.empty())
    server.PushTo(from.connection, DevPushFrame(kSid, kBatchEventPush, BagList(current)));
  return LoopbackAction::Answer(200, AccountList(refused));
}

LoopbackAction DevEventService::BatchUnSubscribe(const DevClient& from, WireReader& body) {
  const uint32_t type = static_cast<uint32_t>(NumberOf(ReadBag(body), 1));
  std::lock_guard<std::mutex> hold(lock_);
  // The loop has no step of its own: erase returns the next entry, and advancing an erased
  // iterator would be invalid.
  for (auto it = subscriptions_.begin(); it != subscriptions_.end();) {
    if (std::get<0>(it->first) == from.account && std::get<2>(it->first) == type)
      it = subscriptions_.erase(it);
    else
      ++it;
  }
  return LoopbackAction::Answer(200);
}

LoopbackAction DevEventService::Query(const DevClient& from, WireReader& body, bool all) {
  const uint32_t type = static_cast<uint32_t>(NumberOf(ReadBag(body), 1));
  std::vector<std::string> wanted;
  if (!all)
    wanted = ReadAccounts(body);
  std::vector<WireBag> found;
  std::lock_guard<std::mutex> hold(lock_);
  // Results come in the table's order, not the request's. An account asked for without a
  // subscription is left out, and one named twice is found once.
  for (const auto& entry : subscriptions_) {
    const std::string& publisher = std::get<1>(entry.first);
    if (std::get<0>(entry.first) != from.account || std::get<2>(entry.first) != type)
      continue;
    if (!all) {
      bool asked = false;
      for (const std::string& account : wanted)
        asked = asked || account == publisher;
      if (!asked)
        continue;
    }
    WireBag bag;
    bag[1] = std::to_string(type);
    bag[2] = std::to_string(entry.second.ttl);
    bag[3] = std::to_string(entry.second.sync);
    bag[102] = publisher;
    bag[104] = from.account;
    bag[105] = std::to_string(entry.second.time);
    found.push_back(std::move(bag));
  }
  return LoopbackAction::Answer(200, BagList(found));
}

}  // namespace testing_support

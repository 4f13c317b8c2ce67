/*
 * Answers requests about name cards, relations and push settings from tables in memory, and tells
 * other clients what changed. OnRequest and OnSync both take lock_, load the fixture on first use
 * and then work on the tables, so the private methods that touch them expect the lock held and
 * must not take it again. A change stamps its data with a fresh time tag, pushes the new state and
 * answers the sender. A later sync compares the stored tags with the client's own and sends what
 * is newer. Cards and robots are kept as wire bags, so they go out without conversion.
 */
#include "devserver/dev_user_service.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include <json/json.h>

namespace testing_support {
namespace {

struct Key {
  const char* json;
  uint32_t tag;
};
constexpr Key kCardKeys[] = {{"accid", 1}, {"name", 3},   {"icon", 4},   {"sign", 5},  {"gender", 6},
                             {"email", 7}, {"birth", 8},  {"mobile", 9}, {"ex", 10}};
// The same member has another tag here than in a card (accid is 1 there and 4 here), so the two
// tables can't be merged.
constexpr Key kRobotKeys[] = {{"accid", 4}, {"name", 5}, {"icon", 6}, {"intro", 7}, {"rid", 13}};

// A missing member reads as null and matches neither branch, so its tag stays absent instead of
// empty. Numbers become decimal text: with the card keys, accid "alice" and gender 1 give tag 1
// "alice" and tag 6 "1".
template <size_t N>
WireBag BagOf(const Json::Value& object, const Key (&keys)[N]) {
  WireBag bag;
  for (const Key& key : keys) {
    const Json::Value& value = object[key.json];
    if (value.isString())
      bag[key.tag] = value.asString();
    else if (value.isIntegral())
      bag[key.tag] = std::to_string(value.asInt64());
  }
  return bag;
}

std::string U64(uint64_t value) {
  std::string out;
  PutU64(&out, value);
  return out;
}

}  // namespace

// The count goes first, so an empty list still gives a body, holding just the count 0.
std::string DevUserService::PropertyList(const std::vector<WireBag>& list) {
  std::string out;
  PutVarint(&out, static_cast<uint32_t>(list.size()));
  for (const WireBag& bag : list)
    out += WriteBag(bag);
  return out;
}

// Takes lock_ itself, so code that already holds it must not call this: the mutex is not
// recursive.
std::string DevUserService::RobotsPushBody(DevServerContext& server) {
  std::lock_guard<std::mutex> hold(lock_);
  LoadFixture(server);
  return PropertyList(robots_);
}

// Needs lock_ held. Later calls return at once, so the fixture can't overwrite cards changed since
// the first load.
void DevUserService::LoadFixture(DevServerContext& server) {
  if (loaded_)
    return;
  loaded_ = true;
  const Json::Value& fixture = server.accounts().fixture();
  for (const Json::Value& user : fixture["users"]) {
    WireBag card = BagOf(user, kCardKeys);
    // GetCards looks cards up by the result of DevAccountName, so the map key and tag 1 both take
    // that form. A user whose account comes out empty is left out, and of two users with one
    // account the later stays.
    card[1] = DevAccountName(card[1]);
    if (!card[1].empty())
      cards_[card[1]] = card;
  }
  for (const Json::Value& robot : fixture["robots"])
    robots_.push_back(BagOf(robot, kRobotKeys));
  // Comes after the users, so an account with a fixture card keeps it and the others get a card
  // with tag 1 alone.
  for (const std::string& account : server.accounts().accounts()) {
    if (!cards_.count(account))
      cards_[account][1] = account;
  }
}

// Strictly rising even when the clock stands still or steps back, because a sync would miss a
// change whose tag equals one already seen. With 1000 given out last, a clock at 1000 gives 1001,
// and a clock then at 900 gives 1002.
uint64_t DevUserService::NextTimetag() {
  const uint64_t now = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::system_clock::now().time_since_epoch())
                                                 .count());
  last_timetag_ = now > last_timetag_ ? now : last_timetag_ + 1;
  return last_timetag_;
}

void DevUserService::PushToAccount(DevServerContext& server, const std::string& account, int except, uint8_t cid,
                                   const std::string& body) {
  for (const DevClient& client : server.sessions().OfAccount(account)) {
    if (client.connection != except)
      server.PushTo(client.connection, DevPushFrame(kSid, cid, body));
  }
}

LoopbackAction DevUserService::OnRequest(DevServerContext& server, const LoopbackFrame& request) {
  DevClient client;
  if (!server.sessions().Find(request.connection, &client))
    return LoopbackAction::Answer(20001);
  std::lock_guard<std::mutex> hold(lock_);
  LoadFixture(server);
  switch (request.cid) {
    case kPushToken:
    case kBackground:
    case kSetStat:
      return LoopbackAction::Answer(200);
    case kSetBlack:
    case kSetMute:
      return SetFlag(server, client.account, request);
    case kGetCards:
      return GetCards(request);
    case kSyncRelations:
      return SyncRelations(client.account, request);
    case kUpdateCard:
      return UpdateCard(server, client.account, request);
    case kUpdateDonnop:
      return UpdateDonnop(server, client.account, request);
    case kSyncRobots:
      return LoopbackAction::Answer(200, PropertyList(robots_));
    default:
      return LoopbackAction::Answer(404);
  }
}

// Accounts without a card are skipped, so the answer can hold fewer cards than were asked for, and
// a client must match them by tag 1, not by position.
LoopbackAction DevUserService::GetCards(const LoopbackFrame& request) {
  WireReader reader(request.body);
  std::vector<WireBag> found;
  for (uint32_t count = reader.Varint(); count > 0; --count) {
    auto card = cards_.find(DevAccountName(reader.VarStr()));
    if (card != cards_.end())
      found.push_back(card->second);
  }
  return LoopbackAction::Answer(200, PropertyList(found));
}

LoopbackAction DevUserService::SetFlag(DevServerContext& server, const std::string& account,
                                       const LoopbackFrame& request) {
  WireReader reader(request.body);
  const std::string other = DevAccountName(reader.VarStr());
  const bool flag = reader.U8() != 0;
  // The first use creates the relation with create at 0, which the test below takes as new; later
  // changes move update alone.
  Relation& relation = accounts_[account].relations[other];
  const uint64_t now = NextTimetag();
  if (!relation.create)
    relation.create = now;
  relation.update = now;
  (request.cid == kSetBlack ? relation.black : relation.mute) = flag;
  std::string body;
  PutVarStr(&body, other);
  body.push_back(flag ? 1 : 0);
  PushToAccount(server, account, request.connection, request.cid == kSetBlack ? kBlackPush : kMutePush, body);
  return LoopbackAction::Answer(200);
}

// The comparison is strict: a change tagged exactly `since` counts as seen. With updates at 100
// and 250 and `since` 100, just the second is returned and *newest becomes 250.
std::vector<WireBag> DevUserService::RelationsSince(const std::string& account, uint64_t since, uint64_t* newest) {
  std::vector<WireBag> changed;
  *newest = since;
  for (const auto& entry : accounts_[account].relations) {
    const Relation& relation = entry.second;
    if (relation.update <= since)
      continue;
    changed.push_back({{0, entry.first},
                       {1, relation.mute ? "1" : "0"},
                       {2, relation.black ? "1" : "0"},
                       {3, std::to_string(relation.create)},
                       {4, std::to_string(relation.update)}});
    *newest = std::max(*newest, relation.update);
  }
  return changed;
}

LoopbackAction DevUserService::SyncRelations(const std::string& account, const LoopbackFrame& request) {
  WireReader reader(request.body);
  uint64_t newest = 0;
  const std::vector<WireBag> changed = RelationsSince(account, reader.U64(), &newest);
  return LoopbackAction::Answer(200, PropertyList(changed) + U64(newest));
}

void DevUserService::OnSync(DevServerContext& server, const DevSyncRequest& request,
                            std::vector<LoopbackFrame>* pushes) {
  std::lock_guard<std::mutex> hold(lock_);
  LoadFixture(server);
  const WireBag& card = cards_[request.account];
  auto updated = card.find(13);
  // A card that was never updated has no tag 13 and counts as time 1, so a client syncing from 0
  // gets it once and a client at 1 does not.
  const uint64_t card_timetag = updated == card.end() ? 1 : std::strtoull(updated->second.c_str(), nullptr, 10);
  if (card_timetag > request.Tag(1))
    pushes->push_back(DevPushFrame(kSid, kOwnCardPush, WriteBag(card) + U64(card_timetag)));
  uint64_t newest = 0;
  const std::vector<WireBag> relations = RelationsSince(request.account, request.Tag(9), &newest);
  if (!relations.empty())
    pushes->push_back(DevPushFrame(kSid, kSyncRelations, PropertyList(relations) + U64(newest)));
  const AccountData& data = accounts_[request.account];
  // The time tag starts at 0, so an account that never stored a setting gets no push.
  if (data.donnop_timetag > request.Tag(16))
    pushes->push_back(DevPushFrame(kSid, kDonnopPush115, WriteBag(data.donnop) + U64(data.donnop_timetag)));
}

LoopbackAction DevUserService::UpdateCard(DevServerContext& server, const std::string& account,
                                          const LoopbackFrame& request) {
  WireReader reader(request.body);
  WireBag& card = cards_[account];
  // Merges into the stored card: tags the request leaves out keep their values. Tags 1 and 13 are
  // written afterwards, so a request can't change the account or choose the update time.
  for (const auto& tag : ReadBag(reader))
    card[tag.first] = tag.second;
  card[1] = account;
  const uint64_t now = NextTimetag();
  card[13] = std::to_string(now);
  // Tag 12 is filled when absent and then left alone, while tag 13 moves with each update.
  if (!card.count(12))
    card[12] = card[13];
  PushToAccount(server, account, request.connection, kOwnCardPush, WriteBag(card) + U64(now));
  for (const DevClient& other : server.sessions().All()) {
    if (other.account != account)
      server.PushTo(other.connection, DevPushFrame(kSid, kCardPush, WriteBag(card)));
  }
  return LoopbackAction::Answer(200, U64(now));
}

LoopbackAction DevUserService::UpdateDonnop(DevServerContext& server, const std::string& account,
                                            const LoopbackFrame& request) {
  WireReader reader(request.body);
  AccountData& data = accounts_[account];
  // Replaces the whole bag, unlike a card update, so tags missing from the request are gone.
  data.donnop = ReadBag(reader);
  data.donnop_timetag = NextTimetag();
  PushToAccount(server, account, request.connection, kDonnopPush, WriteBag(data.donnop) + U64(data.donnop_timetag));
  return LoopbackAction::Answer(200, U64(data.donnop_timetag));
}

}  // namespace testing_support

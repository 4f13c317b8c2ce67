/*
 * Keeps one Side for each direction (owner, other) and stamps changes with ticks of clock_, so
 * that a client can fetch just what is newer than its last timetag. Add, Delete and Update change
 * the table under lock_ and push after releasing it; GetList and ListPush read it through
 * ListSince. Each of them calls SeedOnce first, because the fixture is loaded on first use. Rows
 * must be changed through Touch: without a new tick, ListSince would not report the change.
 */
#include "devserver/dev_friend_service.h"

#include <json/json.h>

namespace testing_support {

namespace {

constexpr uint16_t kNotLoggedIn = 403;
// Also the answer to adding oneself and to updating someone who is not a friend at the moment.
constexpr uint16_t kUnknownAccount = 404;

// Verify types of an add request.
constexpr uint8_t kDirect = 1;
constexpr uint8_t kAsk = 2;
constexpr uint8_t kAgree = 3;

// A missing tag reads as empty; Update asks count() instead where the two must differ.
std::string TagOf(const WireBag& bag, uint32_t tag) {
  auto it = bag.find(tag);
  return it == bag.end() ? std::string() : it->second;
}

// Update passes its own connection as except_connection, since that client already gets the
// answer.
void PushToAll(DevServerContext& server, const std::string& account, const LoopbackFrame& frame,
               int except_connection = 0) {
  for (const DevClient& client : server.sessions().OfAccount(account))
    if (client.connection != except_connection)
      server.PushTo(client.connection, frame);
}

}  // namespace

LoopbackAction DevFriendService::OnRequest(DevServerContext& server, const LoopbackFrame& request) {
  DevClient client;
  if (!server.sessions().Find(request.connection, &client))
    return LoopbackAction::Answer(kNotLoggedIn);
  WireReader body(request.body);
  switch (request.cid) {
    case kAdd:
      return Add(server, client.account, body);
    case kDelete:
      return Delete(server, client.account, body);
    case kUpdate:
      return Update(server, request, client.account, body);
    case kGetList:
      return GetList(server, client.account, body);
    default:
      return LoopbackAction::Answer(404);
  }
}

LoopbackAction DevFriendService::Add(DevServerContext& server, const std::string& from, WireReader& body) {
  const std::string to = DevAccountName(body.VarStr());
  const uint8_t verify_type = body.U8();
  const std::string message = body.VarStr();
  // Checked before the table is touched, so a refused request leaves no row and sends no push.
  if (!server.accounts().Known(to) || to == from)
    return LoopbackAction::Answer(kUnknownAccount);
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Must come before the change: seeding later would write the fixture's flags over it.
    SeedOnce(server);
    if (verify_type == kDirect || verify_type == kAgree) {
      // Both directions become friends at once, each with its own tick: from a clock of 1000, this
      // row gets 1001 and the other 1002. The reference stays valid through the second Touch
      // because std::map does not move its entries on insertion.
      Side& mine = Touch(from, to);
      mine.flag = 1;
      mine.beflag = 1;
      Side& theirs = Touch(to, from);
      theirs.flag = 1;
      theirs.beflag = 1;
    }
  }
  // Asks and rejections change nothing here: the other side hears of them.
  (void)kAsk;
  std::string push;
  PutVarStr(&push, from);
  push.push_back(static_cast<char>(verify_type));
  PutVarStr(&push, message);
  PushToAll(server, to, DevPushFrame(kSid, kAddPush, push));
  return LoopbackAction::Answer(200);
}

LoopbackAction DevFriendService::Delete(DevServerContext& server, const std::string& from, WireReader& body) {
  const std::string to = DevAccountName(body.VarStr());
  const WireBag options = ReadBag(body);
  {
    std::lock_guard<std::mutex> hold(lock_);
    SeedOnce(server);
    // The row stays with flag 0 instead of being erased, so ListSince can report the deletion to
    // clients that were offline.
    Side& mine = Touch(from, to);
    mine.flag = 0;
    // Without this option the alias survives the deletion and is there again if the friend is
    // added back.
    if (TagOf(options, 1) == "1")
      mine.alias.clear();
    // Only beflag changes on the other side. If both were friends, the deleter's row ends with
    // flag 0 and beflag 1, the other's with flag 1 and beflag 0.
    Touch(to, from).beflag = 0;
  }
  std::string push;
  PutVarStr(&push, from);
  PushToAll(server, to, DevPushFrame(kSid, kDeletePush, push));
  return LoopbackAction::Answer(200);
}

LoopbackAction DevFriendService::Update(DevServerContext& server, const LoopbackFrame& request,
                                        const std::string& from, WireReader& body) {
  const WireBag changes = ReadBag(body);
  const std::string to = DevAccountName(TagOf(changes, 4));
  WireBag updated;
  {
    std::lock_guard<std::mutex> hold(lock_);
    SeedOnce(server);
    // Looked up with find because Touch would create a row and use up a tick even for an update
    // that is refused.
    auto it = table_.find(Key(from, to));
    if (it == table_.end() || it->second.flag != 1)
      return LoopbackAction::Answer(kUnknownAccount);
    Side& side = Touch(from, to);
    // Only tags that were sent change a field; tag 8 sent empty clears the alias, while leaving it
    // out keeps it.
    if (changes.count(8))
      side.alias = changes.at(8);
    if (changes.count(10))
      side.ex = changes.at(10);
    if (changes.count(9))
      side.bits = changes.at(9);
    if (changes.count(7))
      side.source = changes.at(7);
    // Copied while lock_ is held, because side refers into the table and must not be read after
    // the release.
    updated = ToBag(Key(from, to), side, false);
  }
  // The account's other clients follow the change.
  PushToAll(server, from, DevPushFrame(kSid, kUpdatePush, WriteBag(updated)), request.connection);
  return LoopbackAction::Answer(200);
}

LoopbackAction DevFriendService::GetList(DevServerContext& server, const std::string& from, WireReader& body) {
  const uint64_t since = body.U64();
  std::lock_guard<std::mutex> hold(lock_);
  SeedOnce(server);
  // A since of 0 fetches the whole list, as ticks start at 1001. Unlike ListPush, this leaves
  // server_ex out.
  return LoopbackAction::Answer(200, ListSince(from, since, false));
}

void DevFriendService::OnSync(DevServerContext& server, const DevSyncRequest& request,
                              std::vector<LoopbackFrame>* pushes) {
  constexpr uint32_t kFriendListTag = 11;
  // Added even when nothing changed; the push then holds a count of 0 and the current clock.
  pushes->push_back(ListPush(server, request.account, request.Tag(kFriendListTag)));
}

LoopbackFrame DevFriendService::ListPush(DevServerContext& server, const std::string& account, uint64_t since) {
  std::lock_guard<std::mutex> hold(lock_);
  SeedOnce(server);
  // The list and clock_ are read under one hold of the lock, so the timetag covers exactly the
  // changes up to it. With since 1003 and the clock at 1005, rows stamped 1004 or 1005 are sent,
  // followed by 1005.
  std::string body = ListSince(DevAccountName(account), since, true);
  PutU64(&body, clock_);
  return DevPushFrame(kSid, kListPush, body);
}

// A pair without a row gives an empty bag and is not created by asking.
WireBag DevFriendService::Record(DevServerContext& server, const std::string& owner, const std::string& other) {
  std::lock_guard<std::mutex> hold(lock_);
  SeedOnce(server);
  auto it = table_.find(Key(DevAccountName(owner), DevAccountName(other)));
  return it == table_.end() ? WireBag() : ToBag(it->first, it->second, true);
}

void DevFriendService::SeedOnce(DevServerContext& server) {
  if (seeded_)
    return;
  // Set before the fixture is read, so a missing or malformed "friends" member is not tried again.
  seeded_ = true;
  const Json::Value& friends = server.accounts().fixture()["friends"];
  if (!friends.isArray())
    return;
  for (const Json::Value& entry : friends) {
    if (!entry.isObject() || !entry["account"].isString() || !entry["friend"].isString())
      continue;
    // Each entry takes a tick like a live change, and a later entry for the same pair overwrites
    // the earlier one.
    Side& side = Touch(DevAccountName(entry["account"].asString()), DevAccountName(entry["friend"].asString()));
    side.flag = entry.get("flag", 1).asInt();
    side.beflag = entry.get("beflag", 1).asInt();
    side.alias = entry.get("alias", "").asString();
    side.ex = entry.get("ex", "").asString();
    side.server_ex = entry.get("server_ex", "").asString();
  }
}

DevFriendService::Side& DevFriendService::Touch(const std::string& owner, const std::string& other) {
  Side& side = table_[Key(owner, other)];
  side.update = ++clock_;
  // Ticks are never 0, so 0 marks a new row. A friend deleted and added again keeps the first
  // create tick.
  if (side.create == 0)
    side.create = side.update;
  return side;
}

WireBag DevFriendService::ToBag(const Key& key, const Side& side, bool with_server_ex) const {
  WireBag bag;
  // The record names only the other account; the owner is the one it is sent to or asked for.
  bag[4] = key.second;
  bag[5] = std::to_string(side.flag);
  bag[6] = std::to_string(side.beflag);
  bag[7] = side.source;
  bag[8] = side.alias;
  bag[9] = side.bits;
  bag[10] = side.ex;
  bag[11] = std::to_string(side.create);
  bag[12] = std::to_string(side.update);
  if (with_server_ex && !side.server_ex.empty())
    bag[13] = side.server_ex;
  return bag;
}

std::string DevFriendService::ListSince(const std::string& owner, uint64_t since, bool with_server_ex) const {
  std::vector<WireBag> records;
  // The comparison is strict, so a row stamped exactly since is not sent again. Rows with flag 0
  // are included.
  for (const auto& entry : table_)
    if (entry.first.first == owner && entry.second.update > since)
      records.push_back(ToBag(entry.first, entry.second, with_server_ex));
  std::string body;
  PutVarint(&body, static_cast<uint32_t>(records.size()));
  for (const WireBag& record : records)
    body += WriteBag(record);
  return body;
}

}  // namespace testing_support

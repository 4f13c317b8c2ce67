/*
 * Acknowledges messages between accounts and custom notifications, then passes them to the
 * receiver's online clients or keeps them for a later sync. A request is tied to its session,
 * parsed and checked against the known accounts; a message then gets an id and time that a resent
 * copy finds again. Messages for an account with nobody online go into a kept list, which OnSync
 * clears of those marked read and sends whole as one push. The id counter, the kept lists, the
 * table of sent messages and the test switches are shared by the connection threads under lock_.
 * That lock is held in short scopes and let go before a frame is pushed or another service is
 * called.
 */
#include "devserver/dev_talk_service.h"

#include <cstdlib>
#include <set>

#include <json/json.h>

#include "devserver/dev_log.h"
#include "devserver/dev_notify_service.h"

namespace testing_support {
namespace {

// Tags of a message bag.
constexpr uint32_t kToType = 0;
constexpr uint32_t kTo = 1;
constexpr uint32_t kFrom = 2;
constexpr uint32_t kFromClientType = 4;
constexpr uint32_t kFromDevice = 5;
constexpr uint32_t kFromNick = 6;
constexpr uint32_t kTime = 7;
constexpr uint32_t kMsgType = 8;
constexpr uint32_t kBody = 9;
constexpr uint32_t kAttach = 10;
constexpr uint32_t kClientMsgId = 11;
constexpr uint32_t kServerMsgId = 12;
constexpr uint32_t kResendFlag = 13;
constexpr uint32_t kPushNeedBadge = 109;
// Tags of a custom notification bag.
constexpr uint32_t kNoticeTime = 0;
constexpr uint32_t kNoticeType = 1;
constexpr uint32_t kNoticeTo = 2;
constexpr uint32_t kNoticeFrom = 3;
constexpr uint32_t kNoticeSaveFlag = 7;
// The notification type of one to an account (101 is a team's).
constexpr char kNoticeToAccount[] = "100";

// What a server answers for a receiver that is no account of its: the sender
// hears it at once, where a kept message would wait for ever.
constexpr uint16_t kUnknownReceiver = 404;

// A fixture member as text: strings as they are, numbers in decimal.
std::string FixtureText(const Json::Value& entry, const char* key, const std::string& fallback) {
  // On a const value JsonCpp answers a missing key with a null value, so an absent member falls
  // through to the fallback just as a bool or a fraction does. The entry must be an object, which
  // SeedFixture tests first.
  const Json::Value& value = entry[key];
  if (value.isString())
    return value.asString();
  // Tried before the signed form so that numbers above the signed 64-bit maximum print whole; -5
  // fails here and is printed by the next test.
  if (value.isUInt64())
    return std::to_string(value.asUInt64());
  if (value.isInt64())
    return std::to_string(value.asInt64());
  return fallback;
}

// A message is delivered to the receiver's clients online, or held for the
// receiver's next sync when none is.
// `clients` 0 with `held`: kept for the receiver's next sync.
void LogSent(const std::string& from, const std::string& to, uint64_t server_id, size_t clients, bool held) {
  // Tested first so that no text is put together while logging is off.
  if (!DevLogOn())
    return;
  const std::string message = "message " + std::to_string(server_id) + " from " + from + " to " + to;
  DevLog(held ? message + " held: " + to + " is offline"
              : message + " delivered to " + std::to_string(clients) + " client(s)");
}

// `what` opens the line, so both kinds of send share this helper.
void LogUnknownReceiver(const char* what, const std::string& from, const std::string& to) {
  DevLog(std::string(what) + " from " + from + " to " + to + " refused: no such account");
}

}  // namespace

// Called without lock_ held: the handlers take it themselves, and a std::mutex must not be locked
// twice by one thread.
LoopbackAction DevTalkService::OnRequest(DevServerContext& server, const LoopbackFrame& request) {
  switch (request.cid) {
    case kSendMsg:
      return SendMsg(server, request);
    case kSendCustom:
      return SendCustom(server, request);
    default:
      return LoopbackAction::Answer(404);
  }
}

// SendMsg copies the code under the same lock, so a change reaches messages that get to that point
// later, not one already past it. Custom notifications do not look at it.
void DevTalkService::AnswerMessagesWith(uint16_t code) {
  std::lock_guard<std::mutex> hold(lock_);
  answer_code_ = code;
}

// Has an effect only while the answer code is 200, because SendMsg returns on any other code
// before it looks at this switch.
void DevTalkService::RepeatAcks(bool repeat) {
  std::lock_guard<std::mutex> hold(lock_);
  repeat_acks_ = repeat;
}

// Returns a copy made under the lock, so the caller can read it while connection threads go on
// changing the list.
std::vector<WireBag> DevTalkService::offline(const std::string& account) {
  std::lock_guard<std::mutex> hold(lock_);
  return offline_[DevAccountName(account)];
}

// Takes the bag by value, fills its gaps and moves it into the list. Besides SeedFixture, the team
// service calls this for members with no client online, and those bags arrive with their id and
// time already set.
uint64_t DevTalkService::HoldOffline(const std::string& given_account, WireBag msg) {
  const std::string account = DevAccountName(given_account);
  std::lock_guard<std::mutex> hold(lock_);
  // An id of "0" counts as missing. The counter is raised before use, so from its initial 1000 the
  // first id given out is 1001.
  if (BagTag(msg, kServerMsgId).empty() || BagTag(msg, kServerMsgId) == "0")
    msg[kServerMsgId] = std::to_string(++next_server_id_);
  // Read back from the bag so that an id that came with the message and a new one are returned the
  // same way.
  const uint64_t server_id = std::strtoull(msg[kServerMsgId].c_str(), nullptr, 10);
  if (BagTag(msg, kTime).empty())
    msg[kTime] = std::to_string(NowMs());
  // A team message keeps its team; any other is to the account.
  if (BagTag(msg, kToType) != "1")
    msg[kTo] = account;
  // Derived from the server id, so server id 1001 gives "held-1001" and kept messages without a
  // client id can still be told apart.
  if (BagTag(msg, kClientMsgId).empty())
    msg[kClientMsgId] = "held-" + std::to_string(server_id);
  offline_[account].push_back(std::move(msg));
  return server_id;
}

void DevTalkService::SeedFixture(DevServerContext& server, const std::string& account) {
  {
    // The flag is set in the same locked scope that tests it, so two syncs of one account at the
    // same moment cannot both add the messages. The scope ends before the loop because HoldOffline
    // takes the lock for each entry.
    std::lock_guard<std::mutex> hold(lock_);
    if (seeded_[account])
      return;
    seeded_[account] = true;
  }
  const Json::Value& held = server.accounts().FixtureOf("offline_messages", account);
  if (!held.isArray())
    return;
  // Held messages are older than the sync that delivers them, a second apart
  // in list order.
  const uint64_t first = NowMs() - 1000 * static_cast<uint64_t>(held.size());
  for (Json::ArrayIndex i = 0; i < held.size(); ++i) {
    const Json::Value& entry = held[i];
    // The object test comes first because looking up a member by name in a text or number is an
    // error in JsonCpp. An entry without a sender is skipped.
    if (!entry.isObject() || FixtureText(entry, "from_id", "").empty())
      continue;
    WireBag msg;
    msg[kToType] = FixtureText(entry, "to_type", "0");
    msg[kFrom] = FixtureText(entry, "from_id", "");
    msg[kFromNick] = FixtureText(entry, "from_nick", "");
    msg[kMsgType] = FixtureText(entry, "msg_type", "0");
    msg[kBody] = FixtureText(entry, "msg_body", "");
    msg[kAttach] = FixtureText(entry, "msg_attach", "");
    // With three entries and a clock of 10000 ms, `first` is 7000 and the default times are 7000,
    // 8000 and 9000. A skipped entry still uses up its second, since `i` counts list positions.
    msg[kTime] = FixtureText(entry, "time", std::to_string(first + 1000 * i));
    msg[kClientMsgId] = FixtureText(entry, "client_msg_id", "");
    msg[kPushNeedBadge] = FixtureText(entry, "push_need_badge", "1");
    HoldOffline(account, std::move(msg));
  }
}

void DevTalkService::OnSync(DevServerContext& server, const DevSyncRequest& request,
                            std::vector<LoopbackFrame>* pushes) {
  // Comes first so that messages from the fixture are already part of this delivery.
  SeedFixture(server, request.account);
  // What the account's clients marked read (7, 2) is no longer held.
  std::set<std::string> marked;
  // The marks are gathered before lock_ is taken, so this lock is not held during the call into
  // the other service. They are kept as text because the bags hold their server ids as text.
  // Without that service nothing is marked and nothing is dropped.
  if (auto* notify = server.find_service<DevNotifyService>(DevNotifyService::kSid))
    for (const DevNotifyService::Mark& mark : notify->marks())
      if (mark.sid == kSid && mark.cid == kReceiveMsgPush)
        marked.insert(std::to_string(mark.key));
  std::vector<WireBag> held;
  {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<WireBag>& kept = offline_[request.account];
    std::vector<WireBag> left;
    // Survivors move over in order, which keeps the list oldest first.
    for (WireBag& msg : kept)
      if (!marked.count(BagTag(msg, kServerMsgId)))
        left.push_back(std::move(msg));
    kept.swap(left);
    // A copy, because delivery does not end the hold: the same messages go out again at the next
    // sync until they are marked read.
    held = kept;
  }
  if (held.empty())
    return;
  DevLog(std::to_string(held.size()) + " held message(s) delivered to " + request.account + " with its sync");
  std::string body;
  // The body is a varint count followed by that many bags.
  PutVarint(&body, static_cast<uint32_t>(held.size()));
  for (const WireBag& msg : held)
    body += WriteBag(msg);
  pushes->push_back(DevListPush(kOfflineListPush, std::move(body)));
}

void DevTalkService::RelayOnline(DevServerContext& server, const std::vector<DevClient>& clients,
                                 const std::string& account, uint64_t key, const WireBag& msg) {
  // The keyed way is given the account, not its connections; `clients` serves the fallback below,
  // which sends one frame to each and leaves nothing pending.
  const LoopbackFrame push = DevPushFrame(kSid, kReceiveMsgPush, WriteBag(msg));
  if (auto* notify = server.find_service<DevNotifyService>(DevNotifyService::kSid)) {
    notify->PushKeyed(server, account, key, push);
    return;
  }
  for (const DevClient& client : clients)
    server.PushTo(client.connection, push);
}

DevTalkService::Stored DevTalkService::Assign(const std::string& sender, const std::string& client_msg_id,
                                              bool* first) {
  // Lookup and insertion share one lock, so two copies arriving on different threads cannot both
  // be first. The key includes the sender because two senders may pick the same client id. If a
  // first send gets id 1001, its resend gets 1001 and the same time again, and the counter stays
  // put. A sender must use a new client id for each message, as a repeated one counts as a resend.
  std::lock_guard<std::mutex> hold(lock_);
  auto found = sent_.find({sender, client_msg_id});
  *first = found == sent_.end();
  if (!*first)
    return found->second;
  Stored stored{++next_server_id_, NowMs()};
  sent_[{sender, client_msg_id}] = stored;
  return stored;
}

LoopbackAction DevTalkService::SendMsg(DevServerContext& server, const LoopbackFrame& request) {
  DevClient sender;
  if (!server.sessions().Find(request.connection, &sender))
    return LoopbackAction::Answer(403);
  WireReader reader(request.body);
  WireBag msg = ReadBag(reader);
  if (BagTag(msg, kToType) != "0" || BagTag(msg, kTo).empty())
    return LoopbackAction::Answer(414);
  // Normalized in place, so the account check, the test for a note to oneself and the key of the
  // kept list all work with one form of the name.
  msg[kTo] = DevAccountName(msg[kTo]);
  if (!server.accounts().Known(msg[kTo])) {
    LogUnknownReceiver("message", sender.account, msg[kTo]);
    return LoopbackAction::Answer(kUnknownReceiver);
  }
  uint16_t code;
  bool repeat;
  {
    // Both switches are copied in one scope that ends before Assign, which takes the same lock.
    std::lock_guard<std::mutex> hold(lock_);
    code = answer_code_;
    repeat = repeat_acks_;
  }
  bool first = false;
  // Done before the answer code is tested, because a 7101 answer carries the ack with this id and
  // time.
  const Stored stored = Assign(sender.account, BagTag(msg, kClientMsgId), &first);
  WireBag ack;
  ack[kTime] = std::to_string(stored.time);
  ack[kClientMsgId] = BagTag(msg, kClientMsgId);
  ack[kServerMsgId] = std::to_string(stored.server_id);
  if (code != 200)
    return LoopbackAction::Answer(code, code == 7101 ? WriteBag(ack) : std::string());
  if (repeat) {
    // The extra ack is a push frame that takes over the request's serial, so it reads as one more
    // answer to the same request. It is sent ahead of the regular one.
    LoopbackFrame again = DevPushFrame(kSid, kSendMsg, WriteBag(ack));
    again.ser = request.ser;
    server.PushTo(request.connection, again);
  }
  if (!first)  // a resent copy: acknowledged again, delivered once
    return LoopbackAction::Answer(200, WriteBag(ack));

  // From here on the bag is what other clients will see. The sender fields come from the session
  // and replace whatever the client wrote there.
  msg.erase(kResendFlag);
  msg[kFrom] = sender.account;
  msg[kFromClientType] = std::to_string(sender.client_type);
  msg[kFromDevice] = sender.device_id;
  msg[kTime] = ack[kTime];
  msg[kServerMsgId] = ack[kServerMsgId];
  const std::string receiver = BagTag(msg, kTo);
  const std::vector<DevClient> online = server.sessions().OfAccount(receiver);
  if (receiver == sender.account) {
    // A note to oneself reaches one's other clients as it is.
    for (const DevClient& client : online)
      if (client.connection != request.connection)
        server.PushTo(client.connection, DevPushFrame(kSid, kReceiveMsgPush, WriteBag(msg)));
  } else if (!online.empty()) {
    RelayOnline(server, online, receiver, stored.server_id, msg);
  } else {
    std::lock_guard<std::mutex> hold(lock_);
    offline_[receiver].push_back(msg);
  }
  const bool to_self = receiver == sender.account;
  // For a note to oneself `online` includes the sending connection, so with three clients the log
  // says 2.
  LogSent(sender.account, receiver, stored.server_id, to_self ? online.size() - 1 : online.size(),
          !to_self && online.empty());
  // The account test keeps a note to oneself from reaching these clients twice, as they were
  // served above.
  for (const DevClient& own : server.sessions().OfAccount(sender.account))
    if (own.connection != request.connection && sender.account != receiver)
      server.PushTo(own.connection, DevPushFrame(kSid, kOwnMsgPush, WriteBag(msg)));
  return LoopbackAction::Answer(200, WriteBag(ack));
}

LoopbackAction DevTalkService::SendCustom(DevServerContext& server, const LoopbackFrame& request) {
  DevClient sender;
  if (!server.sessions().Find(request.connection, &sender))
    return LoopbackAction::Answer(403);
  WireReader reader(request.body);
  WireBag notice = ReadBag(reader);
  if (BagTag(notice, kNoticeTo).empty())
    return LoopbackAction::Answer(414);
  // A team's notification names its team; one to an account names the account.
  if (BagTag(notice, kNoticeType) == kNoticeToAccount) {
    notice[kNoticeTo] = DevAccountName(notice[kNoticeTo]);
    if (!server.accounts().Known(notice[kNoticeTo])) {
      LogUnknownReceiver("custom notification", sender.account, notice[kNoticeTo]);
      return LoopbackAction::Answer(kUnknownReceiver);
    }
  }
  notice[kNoticeFrom] = sender.account;
  notice[kNoticeTime] = std::to_string(NowMs());
  // Keyed through service 4, which the client marks read; a notice asked to
  // be saved waits (for the next sync) until it is.
  const std::string receiver = BagTag(notice, kNoticeTo);
  // May be null, and then the notification is still answered 200 but goes to nobody.
  auto* notify = static_cast<DevNotifyService*>(server.service(DevNotifyService::kSid));
  const bool keep = BagTag(notice, kNoticeSaveFlag) == "1";
  // Without the save flag a notification to a receiver with nobody online is dropped here, yet
  // acknowledged.
  if (notify && (keep || !server.sessions().OfAccount(receiver).empty())) {
    uint64_t key;
    {
      std::lock_guard<std::mutex> hold(lock_);
      // Drawn from the counter that numbers the messages, so a message with key 1001 and the
      // notification after it, with 1002, stay apart among the receiver's marks.
      key = ++next_server_id_;
    }
    notify->PushKeyed(server, receiver, key, DevPushFrame(kSid, kReceiveCustomPush, WriteBag(notice)));
  }
  return LoopbackAction::Answer(200);
}

}  // namespace testing_support

/*
 * Answers message and custom notification sends, and pushes copies to the other connections
 * concerned. A message send is checked against the session of its connection, given an id and
 * time, then acknowledged and relayed, or kept when the receiver has no session. The answer
 * settings, the ids given out and the kept messages share one mutex, which is held briefly and
 * never across a push.
 */
#include "support/loopback_server/dev_talk_service.h"

#include <chrono>

namespace testing_support {
namespace {

// Tags of a message bag.
constexpr uint32_t kToType = 0;
constexpr uint32_t kTo = 1;
constexpr uint32_t kFrom = 2;
constexpr uint32_t kFromClientType = 4;
constexpr uint32_t kFromDevice = 5;
constexpr uint32_t kTime = 7;
constexpr uint32_t kClientMsgId = 11;
constexpr uint32_t kServerMsgId = 12;
constexpr uint32_t kResendFlag = 13;
// Tags of a custom notification bag.
constexpr uint32_t kNoticeTime = 0;
constexpr uint32_t kNoticeTo = 2;
constexpr uint32_t kNoticeFrom = 3;

uint64_t NowMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

// A missing tag reads as an empty string, so callers treat absent and empty alike, and the lookup
// adds nothing to the bag.
std::string Tag(const WireBag& bag, uint32_t tag) {
  auto it = bag.find(tag);
  return it == bag.end() ? std::string() : it->second;
}

}  // namespace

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

void DevTalkService::AnswerMessagesWith(uint16_t code) {
  std::lock_guard<std::mutex> hold(lock_);
  answer_code_ = code;
}

void DevTalkService::RepeatAcks(bool repeat) {
  std::lock_guard<std::mutex> hold(lock_);
  repeat_acks_ = repeat;
}

std::vector<WireBag> DevTalkService::offline(const std::string& account) {
  std::lock_guard<std::mutex> hold(lock_);
  // Returns a copy made under the lock, so later sends do not change what the caller holds.
  return offline_[account];
}

DevTalkService::Stored DevTalkService::Assign(const std::string& sender, const std::string& client_msg_id,
                                              bool* first) {
  // Lookup and insertion share one lock hold, so of two threads bringing the same sender and
  // client id just one sees *first true.
  std::lock_guard<std::mutex> hold(lock_);
  auto found = sent_.find({sender, client_msg_id});
  *first = found == sent_.end();
  if (!*first)
    return found->second;
  // The counter is raised before use: from its start at 1000, the first message gets 1001.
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
  if (Tag(msg, kToType) != "0" || Tag(msg, kTo).empty())
    return LoopbackAction::Answer(414);
  uint16_t code;
  bool repeat;
  {
    // The settings are copied in a block of their own because Assign locks the same mutex, which
    // is not recursive; still holding it there would deadlock.
    std::lock_guard<std::mutex> hold(lock_);
    code = answer_code_;
    repeat = repeat_acks_;
  }
  bool first = false;
  // Runs before the code is looked at, since a 7101 answer also carries the id and time in its
  // body.
  const Stored stored = Assign(sender.account, Tag(msg, kClientMsgId), &first);
  WireBag ack;
  ack[kTime] = std::to_string(stored.time);
  ack[kClientMsgId] = Tag(msg, kClientMsgId);
  ack[kServerMsgId] = std::to_string(stored.server_id);
  if (code != 200)
    return LoopbackAction::Answer(code, code == 7101 ? WriteBag(ack) : std::string());
  if (repeat) {
    LoopbackFrame again = DevPushFrame(kSid, kSendMsg, WriteBag(ack));
    // The extra ack carries the request's serial, so it looks like a second answer to the same
    // request.
    again.ser = request.ser;
    server.PushTo(request.connection, again);
  }
  if (!first)  // a resent copy: acknowledged again, delivered once
    return LoopbackAction::Answer(200, WriteBag(ack));

  msg.erase(kResendFlag);
  // Sender fields come from the session and replace whatever the client wrote in them.
  msg[kFrom] = sender.account;
  msg[kFromClientType] = std::to_string(sender.client_type);
  msg[kFromDevice] = sender.device_id;
  msg[kTime] = ack[kTime];
  msg[kServerMsgId] = ack[kServerMsgId];
  const std::string receiver = Tag(msg, kTo);
  const std::vector<DevClient> online = server.sessions().OfAccount(receiver);
  // Skipping the requesting connection matters when an account writes to itself: its other clients
  // get the message, while the sending one gets just the ack.
  for (const DevClient& client : online)
    if (client.connection != request.connection)
      server.PushTo(client.connection, DevPushFrame(kSid, kReceiveMsgPush, WriteBag(msg)));
  if (online.empty()) {
    std::lock_guard<std::mutex> hold(lock_);
    offline_[receiver].push_back(msg);
  }
  // When sender and receiver are the same account, the loop above already reached these clients,
  // so no own-message push is added.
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
  if (Tag(notice, kNoticeTo).empty())
    return LoopbackAction::Answer(414);
  notice[kNoticeFrom] = sender.account;
  notice[kNoticeTime] = std::to_string(NowMs());
  // Unlike a message, a notification is not kept: with nobody online the loop does nothing and the
  // answer is still 200.
  for (const DevClient& client : server.sessions().OfAccount(Tag(notice, kNoticeTo)))
    server.PushTo(client.connection, DevPushFrame(kSid, kReceiveCustomPush, WriteBag(notice)));
  return LoopbackAction::Answer(200);
}

}  // namespace testing_support

/*
 * Takes members' room messages and answers history requests from memory. The constructor puts both
 * handlers on the link; a send is refused, recognised as a resend or stamped under lock_, then
 * pushed to the room once the lock is released. The lists, the map of answered client ids, the
 * clock and the test counters are shared by all rooms and touched only under lock_. History works
 * on a copy of the room's list, so it filters without holding up sends.
 */
#include "devserver/dev_room_messages.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "devserver/dev_chatroom_link.h"
#include "devserver/dev_log.h"

namespace testing_support {

namespace {

enum MsgTag : uint32_t {
  kClientId = 1,
  kType = 2,
  kResendFlag = 5,
  kFromNick = 7,
  kFromAvatar = 8,
  kFromExt = 9,
  kNotKept = 12,
  kTime = 20,
  kFromId = 21,
  kRoomId = 22,
};

uint64_t TimeOf(const WireBag& msg) { return std::strtoull(BagTag(msg, kTime).c_str(), nullptr, 10); }

int64_t TypeOf(const WireBag& msg) { return std::strtoll(BagTag(msg, kType).c_str(), nullptr, 10); }

struct HistoryQuery {
  uint64_t start = 0;
  uint32_t limit = 0;
  bool reverse = false;
  std::set<int64_t> types;
};

// A body that ends after the reverse flag leaves `types` empty, which Matches takes as every type.
// Reader exceptions pass through to History, which turns them into the 414 answer.
HistoryQuery ReadHistoryQuery(const std::string& body) {
  WireReader reader(body);
  HistoryQuery query;
  query.start = reader.U64();
  query.limit = reader.U32();
  query.reverse = reader.U8() != 0;
  if (!reader.AtEnd()) {
    const uint32_t count = reader.Varint();
    for (uint32_t i = 0; i < count; ++i)
      query.types.insert(static_cast<int64_t>(reader.U64()));
  }
  return query;
}

bool Matches(const HistoryQuery& query, const WireBag& msg) {
  if (!query.types.empty() && !query.types.count(TypeOf(msg)))
    return false;
  const uint64_t time = TimeOf(msg);
  // Both bounds are strict, so a client can page by passing the time of the last message it got:
  // with messages at 10, 20 and 30, start 20 gives 10 backwards and 30 in reverse, never 20 again.
  return query.reverse ? time > query.start : (query.start == 0 || time < query.start);
}

}  // namespace

DevRoomMessages::DevRoomMessages(DevChatRoomLink& link) : link_(link) {
  link_.Route(DevChatRoomLink::kSid, kSend,
              [this](const LoopbackFrame& request, const DevRoomMember& sender) { return Send(request, sender); });
  link_.Route(DevChatRoomLink::kSid, kHistory, [this](const LoopbackFrame& request, const DevRoomMember& sender) {
    return History(request, sender);
  });
}

// Spends one use of a test counter, with lock_ held by the caller. A count of 2 gives true, true,
// then false; a negative one is never decremented and so stays on until it is set anew.
bool DevRoomMessages::TakeCount(int* count) {
  if (*count == 0)
    return false;
  if (*count > 0)
    --*count;
  return true;
}

LoopbackAction DevRoomMessages::Send(const LoopbackFrame& request, const DevRoomMember& sender) {
  WireBag msg;
  try {
    WireReader reader(request.body);
    msg = ReadBag(reader);
  } catch (const std::exception&) {
    DevLog("chatroom link: unreadable room message from " + sender.account);
    return LoopbackAction::Answer(DevChatRoomLink::kUnreadable);
  }
  // The account comes from the link's member, not from the body, so two members may use the same
  // client id without being taken for each other.
  const auto key = std::make_tuple(sender.room_id, sender.account, BagTag(msg, kClientId));
  bool withhold = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Checked before seen_ and before anything is stored: a refused message leaves no trace, so
    // sending it again later with the same client id is a first send. It also uses up no withheld
    // answer.
    if (TakeCount(&refusals_left_)) {
      DevLog("chatroom link: room message " + BagTag(msg, kClientId) + " from " + sender.account + " in room " +
             std::to_string(sender.room_id) + " refused with " + std::to_string(refusal_code_));
      return refusal_code_ == 416 ? LoopbackAction::Pause(kPauseMs) : LoopbackAction::Answer(refusal_code_);
    }
    // Counted before the resend lookup so that resends use it up too. After WithholdAcks(2) the
    // first send is taken without an answer, its resend stays silent, and the next resend gets 200
    // with the stored bag.
    withhold = TakeCount(&withheld_left_);
    auto seen = seen_.find(key);
    // An empty client id identifies nothing: such messages are neither looked up nor remembered,
    // and each one is taken as new.
    if (seen != seen_.end() && !std::get<2>(key).empty())
      return withhold ? LoopbackAction::Withhold() : LoopbackAction::Answer(200, WriteBag(seen->second));
    msg.erase(kResendFlag);
    // Keeps times strictly rising even within one millisecond or when the clock steps back: last
    // 1000 and now 1000 give 1001. The strict bounds of the history query would skip messages that
    // shared a time.
    last_time_ = std::max(last_time_ + 1, NowMs());
    msg[kTime] = std::to_string(last_time_);
    // These assignments replace whatever the client put under the same tags, so the sender's
    // identity is the one the link knows.
    msg[kFromId] = sender.account;
    msg[kRoomId] = std::to_string(sender.room_id);
    msg[kFromNick] = sender.nick;
    msg[kFromAvatar] = sender.avatar;
    msg[kFromExt] = sender.ext;
    if (!std::get<2>(key).empty())
      seen_[key] = msg;
    if (BagTag(msg, kNotKept) != "1")
      history_[sender.room_id].push_back(msg);
    ++accepted_;
  }
  LoopbackFrame push;
  push.sid = DevChatRoomLink::kSid;
  push.cid = kReceivePush;
  push.body = WriteBag(msg);
  const int reached = link_.PushToRoom(sender.room_id, push, sender.connection);
  DevLog("chatroom link: room message " + BagTag(msg, kClientId) + " from " + sender.account + " in room " +
         std::to_string(sender.room_id) + " passed to " + std::to_string(reached) + " other member connection(s)");
  if (withhold)
    return LoopbackAction::Withhold();
  return LoopbackAction::Answer(200, push.body);
}

LoopbackAction DevRoomMessages::History(const LoopbackFrame& request, const DevRoomMember& sender) {
  HistoryQuery query;
  try {
    query = ReadHistoryQuery(request.body);
  } catch (const std::exception&) {
    return LoopbackAction::Answer(DevChatRoomLink::kUnreadable);
  }
  // `found` points into this copy, so it has to live until the body is written.
  const std::vector<WireBag> kept = history(sender.room_id);
  std::vector<const WireBag*> found;
  const uint32_t most = std::min(query.limit, kMostHistory);
  auto take = [&](const WireBag& msg) {
    if (found.size() < most && Matches(query, msg))
      found.push_back(&msg);
  };
  // `kept` is in rising time order, so the walking direction decides both which messages fit the
  // limit and their order. With times 10, 20, 30, 40 and limit 2, start 40 gives 30, 20, and start
  // 10 in reverse gives 20, 30.
  if (query.reverse)
    std::for_each(kept.begin(), kept.end(), take);
  else
    std::for_each(kept.rbegin(), kept.rend(), take);
  std::string body;
  PutVarint(&body, static_cast<uint32_t>(found.size()));
  for (const WireBag* msg : found)
    body += WriteBag(*msg);
  return LoopbackAction::Answer(200, body);
}

std::vector<WireBag> DevRoomMessages::history(uint64_t room_id) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = history_.find(room_id);
  return it == history_.end() ? std::vector<WireBag>() : it->second;
}

size_t DevRoomMessages::accepted() const {
  std::lock_guard<std::mutex> hold(lock_);
  return accepted_;
}

void DevRoomMessages::RefuseSends(uint16_t code, int times) {
  std::lock_guard<std::mutex> hold(lock_);
  refusal_code_ = code;
  refusals_left_ = times;
}

void DevRoomMessages::WithholdAcks(int times) {
  std::lock_guard<std::mutex> hold(lock_);
  withheld_left_ = times;
}

}  // namespace testing_support

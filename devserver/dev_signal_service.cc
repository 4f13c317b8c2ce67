/*
 * Runs signalling requests in two phases. OnRequest decodes the bag and calls Handle, which under
 * the lock changes the channel table and returns an Outcome holding the answer and the notices to
 * send. Deliver then works from that Outcome with the lock released, pushing to online clients and
 * taking the lock again only to keep a notice for an offline account. OnSync later hands out the
 * kept notices and the account's channels. Expired channels are removed when the table is next
 * consulted, as no timer does it.
 */
#include "devserver/dev_signal_service.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "devserver/dev_log.h"
#include "devserver/dev_notify_service.h"

namespace testing_support {

namespace {

constexpr uint16_t kNotLoggedIn = 403;
constexpr uint16_t kUnreadable = 414;
constexpr uint16_t kNameTaken = 10405;

// Tags of the signalling bags.
enum : uint32_t {
  kType = 1,
  kName = 2,
  kId = 3,
  kCreateTime = 4,
  kExpireTime = 5,
  kCreator = 6,
  kExt = 7,
  kFrom = 10,
  kTo = 11,
  kRequestId = 12,
  // Shares number 12 with the request id, so one bag can carry only one of the two; Notice decides
  // which by the kind.
  kInvalid = 12,
  kNeedPush = 13,
  kNeedBadge = 17,
  kMembers = 18,
  kKind = 19,
  kCustom = 20,
  kOffline = 21,
  kMsgId = 22,
  kUid = 23,
  kTime = 24,
};

std::string Tag(const WireBag& bag, uint32_t tag) { return BagTag(bag, tag); }
// Absent, empty, "0" and negative values are all false; "1" or another positive number is true.
bool Flag(const WireBag& bag, uint32_t tag) { return std::atoi(Tag(bag, tag).c_str()) > 0; }

// JSON text is made by hand here, apart from the library's writer; the
// accounts of the fixture hold nothing that needs escaping, and anything else
// is escaped crudely.
std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\')
      out += '\\';
    // Control characters are dropped, not escaped. The cast keeps UTF-8 bytes of 0x80 and above,
    // which would compare as negative where char is signed.
    if (static_cast<unsigned char>(c) >= 0x20)
      out += c;
  }
  return out + "\"";
}

}  // namespace

// Applies to channels created, joined or kept alive from now on; the others keep the expiry
// already stored in them.
void DevSignalService::SetTimeToLive(std::chrono::milliseconds ttl) {
  std::lock_guard<std::mutex> hold(lock_);
  ttl_ = ttl;
}

size_t DevSignalService::channel_count() {
  std::lock_guard<std::mutex> hold(lock_);
  // Without this, channels past their time would still be counted, since nothing else may have
  // touched the table since.
  Expire();
  return channels_.size();
}

size_t DevSignalService::offline_count(DevServerContext& server, const std::string& account) {
  std::lock_guard<std::mutex> hold(lock_);
  // Counts without pruning: notices already marked stay in the table until the account's next
  // sync.
  return Unmarked(server, offline_[DevAccountName(account)]).size();
}

LoopbackAction DevSignalService::OnRequest(DevServerContext& server, const LoopbackFrame& request) {
  DevClient client;
  if (!server.sessions().Find(request.connection, &client))
    return LoopbackAction::Answer(kNotLoggedIn);
  WireBag bag;
  try {
    WireReader body(request.body);
    bag = ReadBag(body);
  } catch (const std::exception&) {
    return LoopbackAction::Answer(kUnreadable);
  }
  // Whom an invitation or a control message is for.
  if (bag.count(kTo))
    bag[kTo] = DevAccountName(bag[kTo]);
  const Outcome outcome = Handle(server, client, request.cid, bag);
  if (DevLogOn())
    DevLog("signal " + std::to_string(request.cid) + " from " + client.account + " channel " + Tag(bag, kId) +
           ": " + std::to_string(outcome.answer.res));
  // Handle has released the lock by now, and it must have: Deliver takes the same non-recursive
  // mutex when it keeps a notice.
  Deliver(server, client, request.cid, outcome);
  return outcome.answer;
}

DevSignalService::Outcome DevSignalService::Handle(DevServerContext& server, const DevClient& from, uint8_t cid,
                                                   const WireBag& request) {
  std::lock_guard<std::mutex> hold(lock_);
  Outcome outcome;
  // Create and Query come before the channel lookup because they go by name and need no channel
  // id.
  if (cid == kCreate)
    return Create(from, request);
  if (cid == kQuery)
    return Query(request);
  const bool known = cid == kDelay || cid == kClose || cid == kJoin || cid == kLeave || cid == kInvite ||
                     cid == kCancelInvite || cid == kReject || cid == kAccept || cid == kControl;
  if (!known) {
    outcome.answer = LoopbackAction::Answer(404);
    return outcome;
  }
  // Every other command names a live channel.
  Channel* channel = Find(Tag(request, kId));
  if (!channel) {
    outcome.answer = LoopbackAction::Answer(kGone);
    return outcome;
  }
  switch (cid) {
    case kDelay:
      return Delay(*channel);
    case kClose:
      return Close(from, *channel, request);
    case kJoin:
      return Join(from, *channel, request);
    case kLeave:
      return Leave(from, *channel, request);
    case kControl:
      return Control(from, *channel, request);
    // The commands left for this case are invite, cancel, reject and accept, which differ only in
    // the kind of notice and in the answer.
    default:
      return Invitation(server, from, cid, *channel, request);
  }
}

DevSignalService::Outcome DevSignalService::Create(const DevClient& from, const WireBag& request) {
  // Expiring first frees the names of dead channels for reuse.
  Expire();
  Outcome outcome;
  const std::string name = Tag(request, kName);
  for (const auto& entry : channels_)
    if (!name.empty() && Tag(entry.second.info, kName) == name) {
      outcome.answer = LoopbackAction::Answer(kNameTaken);
      return outcome;
    }
  Channel channel;
  const std::string id = "dev-channel-" + std::to_string(next_channel_++);
  const uint64_t now = NowMs();
  // The expiry is held twice, as a number for Expire and as text in the info that clients receive;
  // Delay and Join must keep both in step.
  channel.expire = now + static_cast<uint64_t>(ttl_.count());
  channel.info = {{kType, Tag(request, kType)}, {kName, name},  {kId, id},
                  {kCreateTime, std::to_string(now)}, {kExpireTime, std::to_string(channel.expire)},
                  {kCreator, from.account}, {kExt, Tag(request, kExt)}};
  // Built before the channel is moved into the map. Members are left out because creating a
  // channel does not join it.
  outcome.answer = LoopbackAction::Answer(200, ChannelBody(channel, false));
  channels_[id] = std::move(channel);
  return outcome;
}

DevSignalService::Outcome DevSignalService::Delay(Channel& channel) {
  Outcome outcome;
  channel.expire = NowMs() + static_cast<uint64_t>(ttl_.count());
  channel.info[kExpireTime] = std::to_string(channel.expire);
  outcome.answer = LoopbackAction::Answer(200, ChannelBody(channel, true));
  return outcome;
}

DevSignalService::Outcome DevSignalService::Close(const DevClient& from, Channel& channel, const WireBag& request) {
  Outcome outcome;
  outcome.offline = Flag(request, kOffline);
  // The notices are built before the erase below, since they copy the channel's info and the
  // reference is dead afterwards.
  for (const Member& member : channel.members)
    if (member.account != from.account)
      outcome.notices.emplace_back(member.account, Notice(1, channel, from.account, request));
  outcome.own_sync = Notice(1, channel, from.account, request);
  channels_.erase(Tag(request, kId));
  return outcome;
}

DevSignalService::Outcome DevSignalService::Join(const DevClient& from, Channel& channel, const WireBag& request) {
  Outcome outcome;
  // Joining again replaces the old entry with the new uid and join time, so an account is in the
  // list at most once.
  RemoveMember(channel, from.account);
  auto& members = channel.members;
  Member joined{from.account, std::strtoull(Tag(request, kUid).c_str(), nullptr, 10), NowMs()};
  members.push_back(joined);
  // A join also keeps the channel alive. This must come before the notice is built, because Notice
  // copies the expiry from the info.
  channel.expire = NowMs() + static_cast<uint64_t>(ttl_.count());
  channel.info[kExpireTime] = std::to_string(channel.expire);
  outcome.offline = Flag(request, kOffline);
  WireBag notice = Notice(2, channel, from.account, request);
  // Replaces the plain kind text from Notice with one that also carries the new member: 1 is the
  // account, 2 the uid, 3 the join time and 4 the channel's expiry.
  notice[kKind] = "{\"type\":2,\"member\":{\"1\":" + JsonText(joined.account) + ",\"2\":" +
                  std::to_string(joined.uid) + ",\"3\":" + std::to_string(joined.join_time) + ",\"4\":" +
                  std::to_string(channel.expire) + "}}";
  for (const Member& member : members)
    if (member.account != from.account) {
      outcome.notices.emplace_back(member.account, notice);
      // Each recipient gets an id of its own, as read marks are matched by id. If Notice used up
      // id N, the first copy gets N+1 and the second N+2.
      outcome.notices.back().second[kMsgId] = std::to_string(next_msg_id_++);
    }
  outcome.answer = LoopbackAction::Answer(200, ChannelBody(channel, true));
  return outcome;
}

DevSignalService::Outcome DevSignalService::Leave(const DevClient& from, Channel& channel, const WireBag& request) {
  Outcome outcome;
  // Removed first, so the loop below reaches only those who remain. A channel left without members
  // stays until it is closed or expires.
  RemoveMember(channel, from.account);
  outcome.offline = Flag(request, kOffline);
  for (const Member& member : channel.members)
    outcome.notices.emplace_back(member.account, Notice(7, channel, from.account, request));
  outcome.own_sync = Notice(7, channel, from.account, request);
  return outcome;
}

DevSignalService::Outcome DevSignalService::Invitation(DevServerContext& server, const DevClient& from, uint8_t cid,
                                                       const Channel& channel, const WireBag& request) {
  Outcome outcome;
  const std::string to = Tag(request, kTo);
  // An unknown invitee is answered with the same 404 as a channel that is gone, and no notice is
  // made.
  if (!server.accounts().Known(to)) {
    outcome.answer = LoopbackAction::Answer(kGone);
    return outcome;
  }
  // The sum relies on the four commands being numbered in a row: accept is 9, so 3 + (9 - 6) gives
  // 6.
  const int kind = 3 + (cid - kInvite);  // invite 3, cancel 4, reject 5, accept 6
  outcome.offline = Flag(request, kOffline);
  outcome.notices.emplace_back(to, Notice(kind, channel, from.account, request));
  outcome.own_sync = Notice(kind, channel, from.account, request);
  // Only the answer changes here; the notice is still in the outcome, so with the offline flag it
  // is kept for the invitee.
  if (cid == kInvite && server.sessions().OfAccount(to).empty())
    outcome.answer = LoopbackAction::Answer(kInviteeOffline);
  return outcome;
}

DevSignalService::Outcome DevSignalService::Control(const DevClient& from, const Channel& channel,
                                                    const WireBag& request) {
  Outcome outcome;
  const std::string to = Tag(request, kTo);
  // An empty recipient means all other members. One who is not a member gets nothing, yet the
  // sender is still answered 200.
  for (const Member& member : channel.members)
    if (member.account != from.account && (to.empty() || member.account == to))
      outcome.notices.emplace_back(member.account, Notice(8, channel, from.account, request));
  return outcome;
}

DevSignalService::Outcome DevSignalService::Query(const WireBag& request) {
  Expire();
  Outcome outcome;
  // Starts as not found and is overwritten when a live channel bears the name.
  outcome.answer = LoopbackAction::Answer(kGone);
  for (const auto& entry : channels_)
    if (Tag(entry.second.info, kName) == Tag(request, kName))
      outcome.answer = LoopbackAction::Answer(200, ChannelBody(entry.second, true));
  return outcome;
}

// Runs without the lock, so pushing to a slow client does not hold up other requests to this
// service. Each recipient's clients are looked up afresh, and a login or logout since Handle is
// taken into account.
void DevSignalService::Deliver(DevServerContext& server, const DevClient& from, uint8_t, const Outcome& outcome) {
  for (const auto& notice : outcome.notices) {
    const std::vector<DevClient> online = server.sessions().OfAccount(notice.first);
    for (const DevClient& client : online)
      server.PushTo(client.connection, DevPushFrame(kSid, kOnlineNotify, WriteBag(notice.second)));
    // A notice is kept only if the account has no client online at all; one connected client is
    // enough for it not to be stored.
    if (online.empty() && outcome.offline) {
      std::lock_guard<std::mutex> hold(lock_);
      // The message id is stored as a number next to the bag because Unmarked compares it with the
      // key of a read mark.
      offline_[notice.first].push_back(Kept{std::strtoull(Tag(notice.second, kMsgId).c_str(), nullptr, 10),
                                            notice.second});
      if (DevLogOn())
        DevLog("signal notice held for " + notice.first);
    }
  }
  // Join, control and the commands that send no notices leave this bag empty, which means there is
  // nothing for the actor's other clients.
  if (outcome.own_sync.empty())
    return;
  for (const DevClient& own : server.sessions().OfAccount(from.account))
    if (own.connection != from.connection)
      server.PushTo(own.connection, DevPushFrame(kSid, kClientSyncNotify, WriteBag(outcome.own_sync)));
}

// Copies what it needs under the lock and builds the pushes after releasing it. Each push body is
// a count followed by that many bags, and an empty list sends no push.
void DevSignalService::OnSync(DevServerContext& server, const DevSyncRequest& request,
                              std::vector<LoopbackFrame>* pushes) {
  std::vector<Kept> kept;
  std::vector<std::string> channels;
  {
    std::lock_guard<std::mutex> hold(lock_);
    Expire();
    // Drops the marked notices from the table and copies the rest. Those stay stored, so they come
    // again with each sync until a client marks them.
    kept = offline_[request.account] = Unmarked(server, offline_[request.account]);
    for (const auto& entry : channels_)
      for (const Member& member : entry.second.members)
        if (member.account == request.account)
          channels.push_back(ChannelBody(entry.second, true));
  }
  if (!kept.empty()) {
    std::string body;
    PutVarint(&body, static_cast<uint32_t>(kept.size()));
    for (const Kept& one : kept)
      body += WriteBag(one.bag);
    pushes->push_back(DevPushFrame(kSid, kOfflineNotify, body));
  }
  if (!channels.empty()) {
    std::string body;
    PutVarint(&body, static_cast<uint32_t>(channels.size()));
    for (const std::string& channel : channels)
      body += channel;
    pushes->push_back(DevPushFrame(kSid, kChannelsSync, body));
  }
}

void DevSignalService::Expire() {
  const uint64_t now = NowMs();
  for (auto it = channels_.begin(); it != channels_.end();) {
    // A channel is gone at the very millisecond of its expiry: created at 1000 with 500 to live,
    // it is found at 1499 and not at 1500.
    if (it->second.expire <= now) {
      if (DevLogOn())
        DevLog("signal channel " + it->first + " expired");
      // Erasing invalidates the iterator, so the loop goes on from the one erase returns and
      // advances by itself only in the other branch.
      it = channels_.erase(it);
    } else {
      ++it;
    }
  }
}

void DevSignalService::RemoveMember(Channel& channel, const std::string& account) {
  auto& members = channel.members;
  members.erase(std::remove_if(members.begin(), members.end(),
                               [&](const Member& member) { return member.account == account; }),
                members.end());
}

DevSignalService::Channel* DevSignalService::Find(const std::string& id) {
  Expire();
  auto it = channels_.find(id);
  return it == channels_.end() ? nullptr : &it->second;
}

// Starts from the channel's info and adds what the event brings. Kinds are 1 close, 2 join, 3 to 6
// the invitation commands, 7 leave and 8 control. Each call uses up a message id, so calling it
// twice for one event gives two distinct notices.
WireBag DevSignalService::Notice(int kind, const Channel& channel, const std::string& from, const WireBag& request) {
  WireBag notice = channel.info;
  notice[kInvalid] = "0";
  if (kind >= 3 && kind <= 6) {
    notice[kTo] = Tag(request, kTo);
    // Overwrites the "0" set above, as both use tag 12: invitation notices carry the request id
    // there, the others the invalid flag.
    notice[kRequestId] = Tag(request, kRequestId);
  }
  // Only an invitation passes on tags 13 to 17, and only those the request holds, so absent ones
  // are not sent as empty text.
  if (kind == 3)
    for (uint32_t tag = kNeedPush; tag <= kNeedBadge; ++tag)
      if (request.count(tag))
        notice[tag] = Tag(request, tag);
  notice[kFrom] = from;
  notice[kKind] = "{\"type\":" + std::to_string(kind) + "}";
  notice[kCustom] = Tag(request, kCustom);
  notice[kMsgId] = std::to_string(next_msg_id_++);
  notice[kTime] = std::to_string(NowMs());
  return notice;
}

std::string DevSignalService::ChannelBody(const Channel& channel, bool with_members) const {
  WireBag bag = channel.info;
  bag[kInvalid] = "0";
  if (with_members)
    bag[kMembers] = MembersJson(channel);
  return WriteBag(bag);
}

std::string DevSignalService::MembersJson(const Channel& channel) {
  std::string json = "[";
  for (const Member& member : channel.members) {
    // The text is longer than its opening bracket once a member has been written, so the comma
    // comes only between members.
    if (json.size() > 1)
      json += ",";
    // Numbers as decimal texts, as the server may send them.
    json += "{\"1\":" + JsonText(member.account) + ",\"2\":\"" + std::to_string(member.uid) + "\",\"3\":" +
            std::to_string(member.join_time) + ",\"4\":" + std::to_string(channel.expire) + "}";
  }
  return json + "]";
}

// Called with the lock held, so the notify service must not call back into this one while it
// returns its marks.
std::vector<DevSignalService::Kept> DevSignalService::Unmarked(DevServerContext& server,
                                                              const std::vector<Kept>& kept) {
  auto* notify = static_cast<DevNotifyService*>(server.service(DevNotifyService::kSid));
  // With no notify service running nothing can be marked, and all kept notices count as unread.
  if (!notify)
    return kept;
  const std::vector<DevNotifyService::Mark> marks = notify->marks();
  std::vector<Kept> left;
  for (const Kept& one : kept) {
    bool marked = false;
    // A mark has to match in service, command and id. For a notice with id 15000000003 that is
    // service 15, command 11 and that key; the same key under command 13 leaves it unread.
    for (const DevNotifyService::Mark& mark : marks)
      marked = marked || (mark.sid == kSid && mark.cid == kOnlineNotify && mark.key == one.id);
    if (!marked)
      left.push_back(one);
  }
  return left;
}

}  // namespace testing_support

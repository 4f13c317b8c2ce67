/*
 * Numbers, stores and pushes notices, and replays the stored ones when an account syncs.
 * PushSysMsg chooses between a keyed push and the off-line store, Broadcast stores first and then
 * may push, and AddOfflineNetCall only stores. OnSync drops entries already marked read, picks the
 * broadcasts the client lacks and appends up to three list pushes. The counters and stores sit
 * behind one lock, which is released before frames are pushed.
 */
#include "devserver/dev_sysmsg_service.h"

#include <utility>

#include "devserver/dev_notify_service.h"

namespace testing_support {
namespace {

// System-message tags.
constexpr uint32_t kSysTime = 0;
constexpr uint32_t kSysTo = 2;
constexpr uint32_t kSysId = 6;
// Broadcast tags.
constexpr uint32_t kCastId = 1;
constexpr uint32_t kCastFrom = 2;
constexpr uint32_t kCastTime = 4;
constexpr uint32_t kCastBody = 5;
// Message tags.
constexpr uint32_t kMsgTime = 7;
constexpr uint32_t kMsgServerId = 12;
// The sync request's text tag: the newest broadcast id the client has.
constexpr uint32_t kSyncBroadcastTag = 20;

// One character that is not a digit makes the whole result 0, so "12a" gives 0 and not 12. An
// empty text gives 0 as well.
uint64_t Number(const std::string& text) {
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return 0;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

}  // namespace

LoopbackAction DevSysMsgService::OnRequest(DevServerContext& /*server*/, const LoopbackFrame& /*request*/) {
  return LoopbackAction::Answer(404);
}

uint64_t DevSysMsgService::PushSysMsg(DevServerContext& server, const std::string& to, WireBag msg) {
  const std::string account = DevAccountName(to);
  uint64_t id;
  {
    std::lock_guard<std::mutex> hold(lock_);
    id = ++next_sysmsg_id_;
  }
  // The id is always overwritten, while a time or recipient already in the bag is kept.
  msg[kSysId] = std::to_string(id);
  if (msg.count(kSysTime) == 0)
    msg[kSysTime] = std::to_string(NowMs());
  if (msg.count(kSysTo) == 0)
    msg[kSysTo] = account;
  auto* notify = static_cast<DevNotifyService*>(server.service(DevNotifyService::kSid));
  // A push needs both an online client and the notify service; otherwise the message waits for the
  // next sync.
  if (!server.sessions().OfAccount(account).empty() && notify) {
    notify->PushKeyed(server, account, id, DevPushFrame(kSid, kSysMsgPush, WriteBag(msg)));
    return id;
  }
  std::lock_guard<std::mutex> hold(lock_);
  offline_sysmsgs_[account].push_back(Kept{id, std::move(msg)});
  return id;
}

uint64_t DevSysMsgService::Broadcast(DevServerContext& server, const std::string& from, const std::string& body,
                                     uint64_t time, bool hold) {
  WireBag msg;
  msg[kCastFrom] = from;
  msg[kCastBody] = body;
  msg[kCastTime] = std::to_string(time == 0 ? NowMs() : time);
  uint64_t id;
  {
    std::lock_guard<std::mutex> guard(lock_);
    id = ++next_broadcast_id_;
    msg[kCastId] = std::to_string(id);
    // Stored even when it is pushed right away, so clients that are off-line now find it at sync.
    broadcasts_.push_back(Kept{id, msg});
  }
  if (!hold) {
    const LoopbackFrame frame = DevPushFrame(kSid, kBroadcastPush, WriteBag(msg));
    for (const DevClient& client : server.sessions().All())
      server.PushTo(client.connection, frame);
  }
  return id;
}

uint64_t DevSysMsgService::AddOfflineNetCall(const std::string& to, WireBag msg) {
  const std::string account = DevAccountName(to);
  std::lock_guard<std::mutex> hold(lock_);
  const uint64_t id = ++next_netcall_id_;
  msg[kMsgServerId] = std::to_string(id);
  if (msg.count(kMsgTime) == 0)
    msg[kMsgTime] = std::to_string(NowMs());
  offline_netcalls_[account].push_back(Kept{id, std::move(msg)});
  return id;
}

size_t DevSysMsgService::offline_sysmsgs(const std::string& account) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = offline_sysmsgs_.find(DevAccountName(account));
  return it == offline_sysmsgs_.end() ? 0 : it->second.size();
}

std::vector<DevSysMsgService::Kept> DevSysMsgService::Unmarked(DevServerContext& server,
                                                               const std::vector<Kept>& kept) {
  auto* notify = static_cast<DevNotifyService*>(server.service(DevNotifyService::kSid));
  std::vector<Kept> left;
  // Without the notify service there are no read marks to ask for, so every entry stays.
  for (const Kept& one : kept)
    if (!notify || notify->MarkCount(one.id) == 0)
      left.push_back(one);
  return left;
}

std::string DevSysMsgService::ListBody(const std::vector<Kept>& kept) {
  std::string body;
  PutVarint(&body, static_cast<uint32_t>(kept.size()));
  for (const Kept& one : kept)
    body += WriteBag(one.bag);
  return body;
}

void DevSysMsgService::OnSync(DevServerContext& server, const DevSyncRequest& request,
                              std::vector<LoopbackFrame>* pushes) {
  std::vector<Kept> sysmsgs;
  std::vector<Kept> netcalls;
  std::vector<Kept> casts;
  auto tag = request.tags.find(kSyncBroadcastTag);
  const uint64_t newest_cast = tag == request.tags.end() ? 0 : Number(tag->second);
  {
    // A batch stays until a client marks its entries read (service 4 only
    // takes its own lock, never this one).
    std::lock_guard<std::mutex> hold(lock_);
    // The filtered list is written back and copied out in one step, so entries marked read are
    // gone from the store for later syncs too.
    sysmsgs = offline_sysmsgs_[request.account] = Unmarked(server, offline_sysmsgs_[request.account]);
    netcalls = offline_netcalls_[request.account] = Unmarked(server, offline_netcalls_[request.account]);
    // Past the time of the newest broadcast the client has; all of them when
    // it names none the server knows.
    uint64_t since = 0;
    // With broadcasts at times 100, 200 and 300 and a client that names the second, `since` is 200
    // and just the third is sent. Times are compared instead of ids because a caller may give
    // Broadcast its own time, so a higher id need not be newer.
    for (const Kept& cast : broadcasts_)
      if (cast.id == newest_cast)
        since = Number(cast.bag.at(kCastTime));
    for (const Kept& cast : broadcasts_)
      if (Number(cast.bag.at(kCastTime)) > since)
        casts.push_back(cast);
  }
  // The lists are encoded from the copies, after the lock is released, and an empty one gives no
  // push.
  if (!sysmsgs.empty())
    pushes->push_back(DevListPush(kNotifyLeaveSysMsgs, ListBody(sysmsgs)));
  if (!netcalls.empty())
    pushes->push_back(DevListPush(kNotifyLeaveNetCalls, ListBody(netcalls)));
  if (!casts.empty())
    pushes->push_back(DevListPush(kNotifyBroadcasts, ListBody(casts)));
}

}  // namespace testing_support

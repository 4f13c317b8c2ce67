/*
 * Routes each request by command id: OnRequest resolves the connection to its session's account,
 * then answers at once or calls Receipt, Recall or SessionAck, which push to other clients.
 * Receipts and one-to-one recalls go through Relay, which keeps the bag in receipts_ or recalls_
 * when no push succeeded. OnSync reads the kept entries back for one account and picks those newer
 * than the request's time tags. That comparison works because NextTimeLocked stamps each kept
 * entry, under lock_, with a time above all earlier ones.
 */
#include "devserver/dev_receipt_service.h"

#include <json/reader.h>
#include <json/value.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "devserver/link/loopback_wire.h"

namespace testing_support {
namespace {

// Tags of a receipt: sent 1 (the message's sender) and 11; pushed 2 (who read), 7, 11.
constexpr uint32_t kReceiptPeer = 1;
constexpr uint32_t kReceiptReader = 2;
constexpr uint32_t kReceiptTime = 7;
constexpr uint32_t kReceiptClientMsgId = 11;
// Tags of a recall request and notice.
constexpr uint32_t kRecallTime = 0;
constexpr uint32_t kRecallKind = 1;
constexpr uint32_t kRecallTo = 2;
constexpr uint32_t kRecallFrom = 3;
constexpr uint32_t kRecallNoticeId = 6;
constexpr uint32_t kRecallMsgTime = 14;
constexpr uint32_t kRecallOperator = 16;
constexpr uint32_t kRecallExtension = 1002;
constexpr int kRecallKindP2P = 7;

// The recalled message's sender, from the request's extension JSON.
std::string SourceSender(const std::string& extension) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  // isObject is tested before the lookup because JsonCpp does not allow a string key on an array
  // or a plain value. Text that does not parse, and a missing or non-string account, give an empty
  // name, which Recall then compares with the requester's account.
  if (!reader->parse(extension.data(), extension.data() + extension.size(), &root, &errors) || !root.isObject() ||
      !root["srcFromAccount"].isString())
    return std::string();
  return DevAccountName(root["srcFromAccount"].asString());
}

// Every client of `account` but the one on `except`.
void PushToOthers(DevServerContext& server, const std::string& account, int except, const LoopbackFrame& frame) {
  for (const DevClient& client : server.sessions().OfAccount(account))
    if (client.connection != except)
      server.PushTo(client.connection, frame);
}

}  // namespace

// Lists request ids, not push ids, and has to match the cases in OnRequest: an id added here alone
// would be answered 404.
bool DevReceiptService::OwnsCommand(uint8_t cid) const {
  switch (cid) {
    case kGetRoamingMsgs:
    case kGetMsgsByKeyword:
    case kDeleteSessions:
    case kSendReceipt:
    case kRecallMsg:
    case kSessionAck:
    case kDeleteHistory:
      return true;
    default:
      return false;
  }
}

LoopbackAction DevReceiptService::OnRequest(DevServerContext& server, const LoopbackFrame& request) {
  DevClient client;
  if (!server.sessions().Find(request.connection, &client))
    return LoopbackAction::Answer(403);
  try {
    switch (request.cid) {
      case kSendReceipt:
        return Receipt(server, client, request);
      case kRecallMsg:
        return Recall(server, client, request);
      case kSessionAck:
        return SessionAck(server, client, request);
      case kGetRoamingMsgs:
      case kGetMsgsByKeyword: {
        std::string empty;
        PutVarint(&empty, 0);
        return LoopbackAction::Answer(200, empty);
      }
      case kDeleteSessions:
      case kDeleteHistory:
        return LoopbackAction::Answer(200);
      default:
        return LoopbackAction::Answer(404);
    }
  } catch (const std::exception&) {
    return LoopbackAction::Answer(414);
  }
}

LoopbackAction DevReceiptService::Receipt(DevServerContext& server, const DevClient& reader,
                                          const LoopbackFrame& request) {
  WireReader in(request.body);
  const WireBag receipt = ReadBag(in);
  const std::string sender = DevAccountName(BagTag(receipt, kReceiptPeer));
  if (sender.empty())
    return LoopbackAction::Answer(414);
  WireBag recorded;
  recorded[kReceiptTime] = std::to_string(NextTime());
  recorded[kReceiptClientMsgId] = BagTag(receipt, kReceiptClientMsgId);
  WireBag pushed = recorded;
  pushed[kReceiptReader] = reader.account;
  // The exception is -1 rather than request.connection, so the asking client is not left out when
  // the sender is the reader's own account. The bag goes along with the frame because OnSync
  // builds its list from bags.
  Relay(server, sender, -1, DevPushFrame(kSid, kReceiptPush, WriteBag(pushed)), &receipts_, pushed);
  return LoopbackAction::Answer(200, WriteBag(recorded));
}

LoopbackAction DevReceiptService::Recall(DevServerContext& server, const DevClient& requester,
                                         const LoopbackFrame& request) {
  WireReader in(request.body);
  const WireBag recall = ReadBag(in);
  const std::string sender = SourceSender(BagTag(recall, kRecallExtension));
  // atoi gives 0 for an empty or non-numeric tag, which counts as not one-to-one. Such a recall
  // goes to the requester's other clients and is not kept for a sync.
  const bool p2p = std::atoi(BagTag(recall, kRecallKind).c_str()) == kRecallKindP2P;
  // Only the sender recalls a one-to-one message.
  if (p2p && sender != requester.account)
    return LoopbackAction::Answer(403);
  const uint64_t time = NextTime();
  const WireBag notice = RecallNotice(recall, requester.account, time, NextNoticeId());
  const LoopbackFrame push = DevPushFrame(kSid, kRecallPush, WriteBag(notice));
  if (p2p)
    Relay(server, DevAccountName(BagTag(recall, kRecallTo)), -1, push, &recalls_, notice);
  PushToOthers(server, requester.account, request.connection, push);
  return LoopbackAction::Answer(200);
}

// Starts from a copy of the request, so tags not named here pass through. Values are read from
// `recall`, not `notice`, because tag 0 changes meaning: the message's time in the request, the
// recall's time in the notice. With tag 0 at 500 and a recall made at 900, the notice has 900 in
// tag 0 and 500 in tag 14.
WireBag DevReceiptService::RecallNotice(const WireBag& recall, const std::string& requester, uint64_t time,
                                        uint64_t notice_id) {
  WireBag notice = recall;
  notice.erase(kRecallExtension);
  notice[kRecallTime] = std::to_string(time);
  notice[kRecallFrom] = SourceSender(BagTag(recall, kRecallExtension));
  notice[kRecallMsgTime] = BagTag(recall, kRecallTime);
  notice[kRecallOperator] = requester;
  notice[kRecallNoticeId] = std::to_string(notice_id);
  return notice;
}

LoopbackAction DevReceiptService::SessionAck(DevServerContext& server, const DevClient& reader,
                                             const LoopbackFrame& request) {
  WireReader in(request.body);
  // All fields are read before the first push, so if reading throws, nothing has been pushed or
  // kept.
  const uint8_t type = in.U8();
  const std::string id = in.VarStr();
  const uint64_t time = in.U64();
  std::string ack;
  ack.push_back(static_cast<char>(type));
  PutVarStr(&ack, id);
  PutU64(&ack, time);
  PushToOthers(server, reader.account, request.connection, DevPushFrame(kSid, kSessionAckPush, ack));
  if (type == 0 || type == 1) {  // what the sync list carries
    // Kept even if another client took the push, unlike in Relay. NextTimeLocked is called
    // directly because lock_ is already held, and a std::mutex must not be locked twice by one
    // thread.
    std::lock_guard<std::mutex> hold(lock_);
    acks_[reader.account].push_back({NextTimeLocked(), type, id, time});
  }
  return LoopbackAction::Answer(200);
}

uint64_t DevReceiptService::NextNoticeId() {
  std::lock_guard<std::mutex> hold(lock_);
  return ++next_notice_id_;
}

uint64_t DevReceiptService::NextTime() {
  std::lock_guard<std::mutex> hold(lock_);
  return NextTimeLocked();
}

// The caller must hold lock_. Follows the clock unless it has not passed the last value, then adds
// one: with last_time_ at 1000, a clock of 1000 or 990 gives 1001, a clock of 1500 gives 1500.
uint64_t DevReceiptService::NextTimeLocked() {
  last_time_ = std::max(last_time_ + 1, NowMs());
  return last_time_;
}

void DevReceiptService::Relay(DevServerContext& server, const std::string& account, int except,
                              const LoopbackFrame& frame, std::map<std::string, std::vector<Kept>>* kept,
                              const WireBag& bag) {
  bool reached = false;
  // PushTo stands left of the || so that it runs for each client; the other way round, the first
  // success would skip the remaining ones.
  for (const DevClient& client : server.sessions().OfAccount(account))
    if (client.connection != except)
      reached = server.PushTo(client.connection, frame) || reached;
  // One successful push is enough to keep nothing. lock_ is taken only after this point, so it is
  // not held during the pushes.
  if (reached)
    return;
  std::lock_guard<std::mutex> hold(lock_);
  (*kept)[account].push_back({NextTimeLocked(), bag});
}

void DevReceiptService::OnSync(DevServerContext& /*server*/, const DevSyncRequest& request,
                               std::vector<LoopbackFrame>* pushes) {
  std::lock_guard<std::mutex> hold(lock_);
  // Receipts after time tag 14: varint n, n receipts, the newest time.
  auto list = [&](const std::vector<Kept>& kept, uint64_t since, std::string* body) {
    // newest starts at the client's own tag and rises to the latest item listed. Kept times 10, 20
    // and 30 with since 10 give a count of 2 and newest 30; a sync after 30 then finds nothing.
    // The body is filled even when nothing was missed, but the false result makes the caller drop
    // it.
    uint64_t newest = since;
    std::vector<const Kept*> missed;
    for (const Kept& item : kept)
      if (item.time > since) {
        missed.push_back(&item);
        newest = std::max(newest, item.time);
      }
    PutVarint(body, static_cast<uint32_t>(missed.size()));
    for (const Kept* item : missed)
      body->append(WriteBag(item->bag));
    PutU64(body, newest);
    return !missed.empty();
  };
  std::string receipts;
  if (list(receipts_[request.account], request.Tag(14), &receipts))
    pushes->push_back(DevPushFrame(kSid, kReceiptSyncPush, receipts));
  std::string recalls;
  if (list(recalls_[request.account], request.Tag(17), &recalls)) {
    recalls.push_back('\1');  // offline
    pushes->push_back(DevPushFrame(kSid, kRecallListPush, recalls));
  }
  // Acks after time tag 18: the one-to-one and the team lists, the newest time.
  std::map<std::string, uint64_t> p2p;
  std::map<uint64_t, uint64_t> teams;
  uint64_t newest = request.Tag(18);
  // Acks were appended in time order, so for a repeated id the later one overwrites the earlier
  // and one entry per session is sent. Team ids travel as numbers, hence strtoull.
  for (const KeptAck& ack : acks_[request.account]) {
    if (ack.time <= request.Tag(18))
      continue;
    newest = std::max(newest, ack.time);
    if (ack.type == 0)
      p2p[ack.id] = ack.read_time;
    else
      teams[std::strtoull(ack.id.c_str(), nullptr, 10)] = ack.read_time;
  }
  if (p2p.empty() && teams.empty())
    return;
  std::string acks;
  PutVarint(&acks, static_cast<uint32_t>(p2p.size()));
  for (const auto& ack : p2p) {
    PutVarStr(&acks, ack.first);
    PutU64(&acks, ack.second);
  }
  PutVarint(&acks, static_cast<uint32_t>(teams.size()));
  for (const auto& ack : teams) {
    PutU64(&acks, ack.first);
    PutU64(&acks, ack.second);
  }
  PutU64(&acks, newest);
  pushes->push_back(DevPushFrame(kSid, kSessionAckSyncPush, acks));
}

}  // namespace testing_support

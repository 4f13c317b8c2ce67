/*
 * Keeps, for each team message that asked for receipts, who has read it and who has not. Track
 * files a message under its server id; receipts from clients and calls of MarkRead then move names
 * from unread to read, and the message's sender can ask for the count or the names. Command ids
 * come from the set given at construction, so one class serves two services. lock_ guards the
 * table and both counters: Ack, Count, Info, Find and Read expect it to be held, while Push runs
 * after it is released.
 */
#include "devserver/dev_team_receipt_service.h"

#include <stdexcept>
#include <utility>

namespace testing_support {
namespace {

// Tags of the receipt items.
constexpr uint32_t kTid = 0;
constexpr uint32_t kServerId = 1;
constexpr uint32_t kUnreadCount = 101;
constexpr uint32_t kClientMsgId = 102;
constexpr uint32_t kReader = 103;

// More items than a client ever sends in one call.
constexpr uint32_t kMaxItems = 10000;

// Empty, unreadable and overflowing text all become 0, so a bad id from a client ends in a lookup
// and not in an exception.
uint64_t Number(const std::string& text) {
  try {
    return text.empty() ? 0 : std::stoull(text);
  } catch (const std::exception&) {
    return 0;
  }
}

// Reads a varint count and then that many bags. The limit is tested before the loop, so a corrupt
// count cannot drive it: 10000 passes, 10001 throws, and OnRequest turns that into 414.
std::vector<WireBag> Items(WireReader& body) {
  const uint32_t count = body.Varint();
  if (count > kMaxItems)
    throw std::runtime_error("too many items");
  std::vector<WireBag> items;
  for (uint32_t i = 0; i < count; ++i)
    items.push_back(ReadBag(body));
  return items;
}

// Writes the layout that Items reads. An empty list is a lone zero count, which is what a receipt
// call with nothing refused gets back.
std::string WriteItems(const std::vector<WireBag>& items) {
  std::string out;
  PutVarint(&out, static_cast<uint32_t>(items.size()));
  for (const WireBag& item : items)
    out += WriteBag(item);
  return out;
}

// The same layout for plain texts; a std::set hands them over sorted and without repeats.
std::string Texts(const std::set<std::string>& texts) {
  std::string out;
  PutVarint(&out, static_cast<uint32_t>(texts.size()));
  for (const std::string& text : texts)
    PutVarStr(&out, text);
  return out;
}

}  // namespace

bool DevTeamReceiptService::OwnsCommand(uint8_t cid) const {
  // 0 stands for a command this kind of team lacks, so it is turned away first; otherwise cid 0
  // would match the super-team set, whose `ack` is 0.
  return cid != 0 && (cid == commands_.ack || cid == commands_.count || cid == commands_.info);
}

void DevTeamReceiptService::Track(uint64_t server_id, uint64_t tid, const std::string& sender,
                                  const std::string& client_msg_id, const std::vector<std::string>& members) {
  // Built before the lock is taken, so the lock covers just the map write. With sender a and
  // members a, b and c, the unread set starts as b and c. Tracking the same server id again
  // replaces the record, its readers included.
  Tracked message;
  message.tid = tid;
  message.sender = sender;
  message.client_msg_id = client_msg_id;
  for (const std::string& member : members)
    if (member != sender)
      message.unread.insert(member);
  std::lock_guard<std::mutex> hold(lock_);
  messages_[server_id] = std::move(message);
}

int DevTeamReceiptService::receipts() {
  std::lock_guard<std::mutex> hold(lock_);
  return receipts_;
}

int DevTeamReceiptService::count_queries() {
  std::lock_guard<std::mutex> hold(lock_);
  return count_queries_;
}

// The pointer leads into messages_, so it may be used only while lock_ is held. A right message id
// with another team's id gives null.
DevTeamReceiptService::Tracked* DevTeamReceiptService::Find(const WireBag& item) {
  auto found = messages_.find(Number(BagTag(item, kServerId)));
  if (found == messages_.end() || found->second.tid != Number(BagTag(item, kTid)))
    return nullptr;
  return &found->second;
}

LoopbackAction DevTeamReceiptService::OnRequest(DevServerContext& server, const LoopbackFrame& request) {
  DevClient from;
  if (!server.sessions().Find(request.connection, &from))
    return LoopbackAction::Answer(403);
  std::vector<Pending> pushes;
  LoopbackAction action = LoopbackAction::Answer(404);
  try {
    WireReader body(request.body);
    // Declared inside the try block so that it is released at the block's end, before Push, and
    // also when a handler throws.
    std::lock_guard<std::mutex> hold(lock_);
    if (request.cid == commands_.ack)
      action = Ack(from, body, &pushes);
    else if (request.cid == commands_.count)
      action = Count(from, body);
    else if (request.cid == commands_.info)
      action = Info(from, body);
  } catch (const std::runtime_error&) {
    return LoopbackAction::Answer(414);
  }
  // Told after the table's lock is released.
  Push(server, pushes);
  return action;
}

void DevTeamReceiptService::Push(DevServerContext& server, const std::vector<Pending>& pushes) {
  // A command set without a push command, such as the super-team one, tells the senders nothing.
  if (commands_.push == 0)
    return;
  for (const Pending& push : pushes) {
    const LoopbackFrame frame = DevPushFrame(commands_.sid, commands_.push, WriteItems(push.items));
    for (const DevClient& client : server.sessions().OfAccount(push.to))
      server.PushTo(client.connection, frame);
  }
}

uint64_t DevTeamReceiptService::MarkRead(DevServerContext& server, const std::string& client_msg_id,
                                         const std::string& reader) {
  std::map<std::string, std::vector<WireBag>> by_sender;
  uint64_t server_id = 0;
  {
    // The table is keyed by server id, so finding a client id means walking it. The walk stops at
    // the first match even if `reader` was not unread there, and the result is then 0.
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& tracked : messages_) {
      if (tracked.second.client_msg_id != client_msg_id)
        continue;
      if (Read(tracked.second, std::to_string(tracked.first), reader, &by_sender))
        server_id = tracked.first;
      break;
    }
  }
  std::vector<Pending> pushes;
  for (auto& sender : by_sender)
    pushes.push_back({sender.first, std::move(sender.second)});
  Push(server, pushes);
  return server_id;
}

// The result of the erase decides: a stranger to the message and someone who has read it already
// both give false. Callers hold lock_.
bool DevTeamReceiptService::Read(Tracked& message, const std::string& server_id, const std::string& reader,
                                 std::map<std::string, std::vector<WireBag>>* by_sender) {
  // A second receipt of the same reader changes nothing and tells nobody.
  if (message.unread.erase(reader) == 0)
    return false;
  message.read.insert(reader);
  ++receipts_;
  WireBag count;
  count[kTid] = std::to_string(message.tid);
  count[kServerId] = server_id;
  // Taken after the erase, so it is the new total: with b and c unread, a receipt from b reports
  // "1".
  count[kUnreadCount] = std::to_string(message.unread.size());
  count[kClientMsgId] = message.client_msg_id;
  count[kReader] = reader;
  (*by_sender)[message.sender].push_back(std::move(count));
  return true;
}

LoopbackAction DevTeamReceiptService::Ack(const DevClient& from, WireReader& body, std::vector<Pending>* pushes) {
  std::map<std::string, std::vector<WireBag>> by_sender;
  std::vector<WireBag> refused;
  // Items parses the whole list before the loop starts, so a malformed body changes no message.
  // Unknown messages and the asker's own are handed back as refused; a repeated receipt is not, as
  // the result of Read is ignored. Grouping by sender gives each sender one push however many
  // items concern them.
  for (const WireBag& item : Items(body)) {
    Tracked* message = Find(item);
    if (!message || from.account == message->sender) {
      refused.push_back(item);
      continue;
    }
    (void)Read(*message, BagTag(item, kServerId), from.account, &by_sender);
  }
  for (auto& sender : by_sender)
    pushes->push_back({sender.first, std::move(sender.second)});
  return LoopbackAction::Answer(200, WriteItems(refused));
}

LoopbackAction DevTeamReceiptService::Count(const DevClient& from, WireReader& body) {
  // Raised before the body is read, so a malformed query counts too.
  ++count_queries_;
  std::vector<WireBag> counts;
  for (const WireBag& item : Items(body)) {
    Tracked* message = Find(item);
    // Left out, not refused, so the answer may hold fewer items than the question and has to be
    // matched by the ids each one carries.
    if (!message || message->sender != from.account)
      continue;
    WireBag count = item;
    count[kUnreadCount] = std::to_string(message->unread.size());
    counts.push_back(std::move(count));
  }
  return LoopbackAction::Answer(200, WriteItems(counts));
}

LoopbackAction DevTeamReceiptService::Info(const DevClient& from, WireReader& body) {
  const WireBag item = ReadBag(body);
  Tracked* message = Find(item);
  // Someone else's message gets the same answer as an unknown one.
  if (!message || message->sender != from.account)
    return LoopbackAction::Answer(404);
  WireBag key;
  key[kTid] = std::to_string(message->tid);
  key[kServerId] = BagTag(item, kServerId);
  key[kClientMsgId] = message->client_msg_id;
  // Two lists of the same form follow the key bag, and their order alone tells them apart: readers
  // first, then those who have not read.
  return LoopbackAction::Answer(200, WriteBag(key) + Texts(message->read) + Texts(message->unread));
}

}  // namespace testing_support

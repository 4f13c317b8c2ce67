/*
 * Wraps inner frames as notices, pushes them to an account's clients and turns the mark-read
 * requests that return into a log of marks. PushKeyed files a notice in the pending table before
 * sending it, OnSync builds the same notice again from that table, and Record removes it once its
 * key is marked. The lock covers the tables and counters and is released before PushKeyed sends.
 */
#include "devserver/dev_notify_service.h"

#include <stdexcept>
#include <utility>

#include "devserver/link/loopback_wire.h"

namespace testing_support {
namespace {

// The inner frame's header as the client reads it: length prefix, ids,
// serial, flags, then the result and the key when flagged.
std::string InnerHeader(const LoopbackFrame& inner) {
  // The header is built first because the length prefix counts it together with the body, and its
  // own length depends on the flags. With tag 0x02 and a 10-byte body the header takes 1+1+2+1+2 =
  // 7 bytes, so the prefix says 17; it does not count itself.
  std::string header;
  header.push_back(static_cast<char>(inner.sid));
  header.push_back(static_cast<char>(inner.cid));
  PutU16(&header, inner.ser);
  header.push_back(static_cast<char>(inner.tag));
  if (inner.tag & 0x02)
    PutU16(&header, inner.res);
  if (inner.tag & 0x04)
    PutU64(&header, inner.key);
  std::string out;
  PutVarint(&out, static_cast<uint32_t>(header.size() + inner.body.size()));
  return out + header;
}

}  // namespace

LoopbackFrame DevListPush(uint8_t notify_cid, std::string body) {
  return DevPushFrame(DevNotifyService::kSid, notify_cid, std::move(body));
}

// The body is the key, the inner header and the inner body, in that order. The serial is set
// afterwards because DevPushFrame takes only the ids and the body.
LoopbackFrame DevKeyedNotice(uint64_t key, const LoopbackFrame& inner, uint16_t serial,
                             uint8_t notify_cid) {
  std::string body;
  PutU64(&body, key);
  body += InnerHeader(inner);
  body += inner.body;
  LoopbackFrame frame = DevPushFrame(DevNotifyService::kSid, notify_cid, std::move(body));
  frame.ser = serial;
  return frame;
}

LoopbackAction DevNotifyService::OnRequest(DevServerContext& /*server*/, const LoopbackFrame& request) {
  // Marks gather here and reach Record only when the whole body has been parsed. A batch that
  // announces three keys but ends after two is answered 414 and leaves no mark and no count.
  std::vector<Mark> marks;
  try {
    WireReader reader(request.body);
    if (request.cid == kMarkRead) {
      Mark mark;
      mark.key = reader.U64();
      reader.U8();  // the empty length prefix of the notify form
      mark.sid = reader.U8();
      mark.cid = reader.U8();
      mark.serial = reader.U16();
      mark.flags = reader.U8();
      if (mark.flags & 0x02)
        mark.res = reader.U16();
      marks.push_back(mark);
    } else if (request.cid == kBatchMarkRead) {
      // A batch names one kind for all its keys, so serial, flags and res of these marks stay 0.
      const uint8_t sid = reader.U8();
      const uint8_t cid = reader.U8();
      const uint32_t count = reader.Varint();
      for (uint32_t i = 0; i < count; ++i) {
        Mark mark;
        mark.batch = true;
        mark.sid = sid;
        mark.cid = cid;
        mark.key = reader.U64();
        marks.push_back(mark);
      }
    } else {
      return LoopbackAction::Answer(404);
    }
  } catch (const std::runtime_error&) {
    return LoopbackAction::Answer(414);
  }
  // A batch of zero keys still comes here and counts as a request.
  Record(request.connection, request.cid == kBatchMarkRead, marks);
  return LoopbackAction::Answer(200);
}

void DevNotifyService::Record(int connection, bool batch, const std::vector<Mark>& marks) {
  std::lock_guard<std::mutex> guard(lock_);
  ++(batch ? batch_requests_ : mark_requests_);
  // The sum of both counters numbers the requests across the two commands: after two single marks
  // and one batch, the next request is 4. It must be taken after the increment, under the same
  // lock.
  const int request = mark_requests_ + batch_requests_;
  for (Mark mark : marks) {
    mark.connection = connection;
    mark.request = request;
    marks_.push_back(mark);
    // Keys are unique per server, so a mark settles the notice whichever
    // account's table holds it.
    for (auto& account : pending_)
      account.second.erase(mark.key);
  }
}

void DevNotifyService::OnSync(DevServerContext& /*server*/, const DevSyncRequest& request,
                              std::vector<LoopbackFrame>* pushes) {
  // Nothing is erased here, so an unmarked notice goes out at each sync, in ascending key order
  // and with its first serial. The account is looked up as the request gives it, so it must equal
  // the DevAccountName form PushKeyed files under.
  std::lock_guard<std::mutex> guard(lock_);
  auto it = pending_.find(request.account);
  if (it == pending_.end())
    return;
  for (const auto& notice : it->second)
    pushes->push_back(DevKeyedNotice(notice.first, notice.second.inner, notice.second.serial));
}

int DevNotifyService::PushKeyed(DevServerContext& server, const std::string& to, uint64_t key,
                                const LoopbackFrame& inner) {
  const std::string account = DevAccountName(to);
  uint16_t serial = 0;
  {
    // The notice is filed before any client can see it, so a quick mark-read finds it to erase.
    // With no client connected it simply waits for a sync.
    std::lock_guard<std::mutex> guard(lock_);
    serial = next_serial_++;
    // The 16-bit counter wraps from 65535 to 0, and 0 is skipped.
    if (next_serial_ == 0)
      next_serial_ = 1;
    // A notice with key 0 is sent but never held for a later sync. Pushing a key again while it is
    // pending replaces the earlier notice.
    if (key != 0)
      pending_[account][key] = Pending{inner, serial};
  }
  const LoopbackFrame frame = DevKeyedNotice(key, inner, serial);
  int sent = 0;
  for (const DevClient& client : server.sessions().OfAccount(account))
    sent += server.PushTo(client.connection, frame) ? 1 : 0;
  return sent;
}

// Unlike a keyed notice, a list push is not kept, so a client that is not connected now will not
// get it at its next sync.
int DevNotifyService::PushList(DevServerContext& server, const std::string& account,
                               uint8_t notify_cid, const std::string& body) {
  const LoopbackFrame frame = DevListPush(notify_cid, body);
  int sent = 0;
  for (const DevClient& client : server.sessions().OfAccount(account))
    sent += server.PushTo(client.connection, frame) ? 1 : 0;
  return sent;
}

std::vector<DevNotifyService::Mark> DevNotifyService::marks() const {
  std::lock_guard<std::mutex> guard(lock_);
  return marks_;
}

size_t DevNotifyService::mark_count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return marks_.size();
}

int DevNotifyService::MarkCount(uint64_t key) const {
  std::lock_guard<std::mutex> guard(lock_);
  int count = 0;
  for (const Mark& mark : marks_)
    count += mark.key == key ? 1 : 0;
  return count;
}

// Counts command 3 only; batches have their own counter.
int DevNotifyService::mark_requests() const {
  std::lock_guard<std::mutex> guard(lock_);
  return mark_requests_;
}

int DevNotifyService::batch_requests() const {
  std::lock_guard<std::mutex> guard(lock_);
  return batch_requests_;
}

// An account whose notices were all marked keeps an empty inner map, which gives 0 just as an
// unknown account does.
size_t DevNotifyService::pending(const std::string& account) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = pending_.find(DevAccountName(account));
  return it == pending_.end() ? 0 : it->second.size();
}

}  // namespace testing_support

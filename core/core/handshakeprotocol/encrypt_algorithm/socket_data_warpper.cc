/*
 * Carries ciphertext over a byte stream, either unchanged or as units with a length in front.
 * Received bytes enter through OnReceiveSymmetricData in pieces of whatever size and leave through
 * GetReceivedSymmetricPack in arrival order. The block variant queues its units in a list where
 * only the last item may be incomplete. A malformed length puts it into a failed state that it
 * does not leave.
 */
#include "core/core/handshakeprotocol/encrypt_algorithm/socket_data_warpper.h"

#include <algorithm>
#include <utility>

#include "extension/log/log.h"
#include "extension/memory/nexception.h"
#include "extension/memory/varint.h"

namespace base {
namespace core {

std::shared_ptr<ISocketDataWarpper> ISocketDataWarpper::CreateSocketDataWarpper(
    SocketDataWarpperType type) {
  switch (type) {
    case kSocketDataWarpperStream:
      return std::make_shared<SocketDataWarpper_Stream>();
    case kSocketDataWarpperBlock:
      return std::make_shared<SocketDataWarpper_Block>();
  }
  return nullptr;
}

bool SocketDataWarpper_Stream::OnReceiveSymmetricData(const char* data, size_t size) {
  received_.append(data, size);
  return true;
}

bool SocketDataWarpper_Stream::GetReceivedSymmetricPack(std::string& unit) {
  unit.clear();
  // A unit here is whatever has arrived since the last call; the swap leaves the buffer empty, so
  // nothing further can follow.
  unit.swap(received_);
  return false;
}

size_t SocketDataWarpper_Stream::AppendSendData(std::string&& cipher, std::string& out) {
  // Read before the move, which may empty cipher.
  const size_t size = cipher.size();
  if (out.empty())
    out = std::move(cipher);
  else
    out += cipher;
  return size;
}

bool SocketDataWarpper_Block::ReceiveDataItem::ReceiveData(const char* input, size_t n,
                                                           const char** next) {
  size_t pos = 0;
  // The prefix is decoded again after each added byte and kept in the item, so a length split
  // across two reads resumes where it stopped.
  while (expected_length < 0) {
    if (pos == n) {
      *next = input + n;
      return false;
    }
    prefix.push_back(input[pos++]);
    const nbase::VarintRead read = nbase::DecodeVarint(prefix.data(), prefix.size());
    if (read.status == nbase::VarintRead::kNeedMore)
      continue;
    if (read.status == nbase::VarintRead::kMalformed)
      throw nbase::NException("unit length prefix longer than 4 bytes",
                              nbase::kNExceptionVarintTooLong);
    expected_length = static_cast<int32_t>(read.value);
    prefix.clear();
  }
  // With length 10, 4 bytes held and 20 arriving, 6 are taken and *next points at the seventh. A
  // length of 0 completes the item without any data.
  const size_t missing = static_cast<size_t>(expected_length) - data.size();
  const size_t take = std::min(missing, n - pos);
  data.append(input + pos, take);
  *next = input + pos + take;
  return IsComplete();
}

// The list keeps at least one item at all times, because front() and back() are called on it
// unchecked.
SocketDataWarpper_Block::SocketDataWarpper_Block() { items_.emplace_back(); }

bool SocketDataWarpper_Block::OnReceiveSymmetricData(const char* data, size_t size) {
  if (failed_)
    return false;
  if (items_.back().IsComplete())
    items_.emplace_back();
  const char* cursor = data;
  const char* const end = data + size;
  try {
    // A read may finish several units. When it ends exactly on a unit's last byte, no new item is
    // added here; the next call does that.
    while (items_.back().ReceiveData(cursor, static_cast<size_t>(end - cursor), &cursor) &&
           cursor != end) {
      items_.emplace_back();
    }
  } catch (const nbase::NException& e) {
    YLOG_APP("nbase::NException {0}") << e.what();
    // Units cannot be found again in the rest of the stream: nothing of it is
    // handed out, and the owner closes the link.
    failed_ = true;
    items_.clear();
    items_.emplace_back();
    return false;
  }
  // The front is tested, not the back: a finished unit may be waiting while the last one is still
  // partial.
  return items_.front().IsComplete();
}

bool SocketDataWarpper_Block::GetReceivedSymmetricPack(std::string& unit) {
  unit.clear();
  bool more = false;
  if (!failed_ && items_.front().IsComplete()) {
    unit.swap(items_.front().data);
    items_.pop_front();
    // Tells of the next unit, not the one just handed out: with two waiting, the first call
    // returns true and the second false.
    more = !items_.empty() && items_.front().IsComplete();
  }
  if (items_.empty())
    items_.emplace_back();
  return more;
}

size_t SocketDataWarpper_Block::AppendSendData(std::string&& cipher, std::string& out) {
  // A ciphertext that is too long leaves out untouched; otherwise the returned count includes the
  // prefix.
  if (cipher.size() > kMaxUnitLength)
    return 0;
  char prefix[nbase::kVarintMaxBytes];
  const size_t n = nbase::EncodeVarint(static_cast<uint32_t>(cipher.size()), prefix);
  out.reserve(out.size() + n + cipher.size());
  out.append(prefix, n);
  out.append(cipher);
  return n + cipher.size();
}

}  // namespace core
}  // namespace base

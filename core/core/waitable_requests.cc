/*
 * Pairs each stored request with a hold on its serial: Add takes both, and Erase, Remove,
 * TakeExpired and TakeAll give both up under the same lock. A serial found in the table is
 * therefore still held in the pool. The last two hand the requests back by value, and no callback
 * is run here.
 */
#include "core/core/waitable_requests.h"

namespace base {
namespace core {

WaitableRequests::WaitableRequests() : serials_(std::make_shared<SerialPool>()) {}

void WaitableRequests::SetSerialCount(uint16_t count) {
  std::lock_guard<std::mutex> guard(lock_);
  serials_ = std::make_shared<SerialPool>(count);
}

std::optional<uint16_t> WaitableRequests::NextSerial() {
  return serials_->Next();
}

bool WaitableRequests::Add(const LinkFrame& frame, int timeout_s, const CoreCallback& callback) {
  const int64_t now = clock_();
  std::lock_guard<std::mutex> guard(lock_);
  if (serials_->IsHeld(frame.ser) || !serials_->Hold(frame.ser, SerialPool::kWaitable))
    return false;
  WaitableRequest& request = requests_[frame.ser];
  request.frame = frame;
  request.send_time_ms = now;
  request.callback = callback;
  request.timeout_s = timeout_s;
  // Ids start at 1, so the default 0 matches no stored request.
  request.id = ++next_id_;
  return true;
}

void WaitableRequests::Erase(uint16_t serial) {
  std::lock_guard<std::mutex> guard(lock_);
  // Released only if a request was erased, since a resend copy may be what holds this serial.
  if (requests_.erase(serial))
    serials_->Release(serial, SerialPool::kWaitable);
}

std::optional<WaitableRequest> WaitableRequests::Find(uint16_t serial) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = requests_.find(serial);
  if (it == requests_.end())
    return std::nullopt;
  return it->second;
}

bool WaitableRequests::Remove(uint16_t serial, uint64_t id) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = requests_.find(serial);
  // If request 5 ended and its serial was reused by request 9, a late Remove with id 5 leaves
  // request 9 alone.
  if (it == requests_.end() || it->second.id != id)
    return false;
  requests_.erase(it);
  serials_->Release(serial, SerialPool::kWaitable);
  return true;
}

std::vector<WaitableRequest> WaitableRequests::TakeExpired() {
  const int64_t now = clock_();
  std::vector<WaitableRequest> expired;
  std::lock_guard<std::mutex> guard(lock_);
  for (auto it = requests_.begin(); it != requests_.end();) {
    // Expiry includes the exact limit: a request sent at 1000 ms with 10 s is taken from 11000 ms
    // on. Widening before the multiplication avoids int overflow.
    if (now - it->second.send_time_ms >= static_cast<int64_t>(it->second.timeout_s) * 1000) {
      expired.push_back(std::move(it->second));
      serials_->Release(it->first, SerialPool::kWaitable);
      it = requests_.erase(it);
    } else {
      ++it;
    }
  }
  return expired;
}

std::vector<WaitableRequest> WaitableRequests::TakeAll() {
  std::map<uint16_t, WaitableRequest> all;
  {
    std::lock_guard<std::mutex> guard(lock_);
    all.swap(requests_);
    for (const auto& entry : all)
      serials_->Release(entry.first, SerialPool::kWaitable);
  }
  std::vector<WaitableRequest> taken;
  taken.reserve(all.size());
  for (auto& entry : all)
    taken.push_back(std::move(entry.second));
  return taken;
}

size_t WaitableRequests::size() {
  std::lock_guard<std::mutex> guard(lock_);
  return requests_.size();
}

}  // namespace core
}  // namespace base

#include "core/core/waitable_requests.h"

#include <cassert>

namespace base {
namespace core {

uint16_t WaitableRequests::NextSerial(const std::function<bool(uint16_t)>& held) {
  std::lock_guard<std::mutex> guard(lock_);
  for (int tries = 0; tries < 0xFFFF; ++tries) {
    uint16_t next = static_cast<uint16_t>(serial_ + 1);
    if (next == 0)
      next = 1;
    serial_ = next;
    if (!requests_.count(next) && !(held && held(next)))
      break;
  }
  assert(serial_ != 0);
  return serial_;
}

void WaitableRequests::Add(const LinkFrame& frame, int timeout_s, const CoreCallback& callback) {
  const int64_t now = clock_();
  std::lock_guard<std::mutex> guard(lock_);
  WaitableRequest& request = requests_[frame.ser];
  request.frame = frame;
  request.send_time_ms = now;
  request.callback = callback;
  request.timeout_s = timeout_s;
  request.id = ++next_id_;
}

void WaitableRequests::Erase(uint16_t serial) {
  std::lock_guard<std::mutex> guard(lock_);
  requests_.erase(serial);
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
  if (it == requests_.end() || it->second.id != id)
    return false;
  requests_.erase(it);
  return true;
}

std::vector<WaitableRequest> WaitableRequests::TakeExpired() {
  const int64_t now = clock_();
  std::vector<WaitableRequest> expired;
  std::lock_guard<std::mutex> guard(lock_);
  for (auto it = requests_.begin(); it != requests_.end();) {
    if (now - it->second.send_time_ms >= static_cast<int64_t>(it->second.timeout_s) * 1000) {
      expired.push_back(std::move(it->second));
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

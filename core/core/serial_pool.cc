#include "core/core/serial_pool.h"

namespace base {
namespace core {

SerialPool::SerialPool(uint16_t count) : count_(count == 0 ? 1 : count), state_(static_cast<size_t>(count_) + 1, 0) {}

std::optional<uint16_t> SerialPool::Next() {
  std::lock_guard<std::mutex> guard(lock_);
  // A full pool is known from its count: nothing is searched.
  if (held_ >= count_)
    return std::nullopt;
  // Each turn either hands out a serial or drops one that was held after it
  // was queued (or before it was ever used), which costs one turn per hold.
  for (;;) {
    uint16_t serial = 0;
    if (next_unused_ <= count_) {
      serial = static_cast<uint16_t>(next_unused_++);
    } else {
      if (free_.empty())
        return std::nullopt;  // cannot be while held_ < count_
      serial = free_.front();
      free_.pop_front();
      state_[serial] &= static_cast<uint8_t>(~kQueued);
    }
    if (Held(state_[serial]))
      continue;  // its release queues it again
    Enqueue(serial);
    return serial;
  }
}

bool SerialPool::Hold(uint16_t serial, Holder holder) {
  if (!Valid(serial))
    return false;
  std::lock_guard<std::mutex> guard(lock_);
  uint8_t& state = state_[serial];
  if (state & holder)
    return false;
  if (!Held(state))
    ++held_;
  state |= holder;
  return true;
}

void SerialPool::Release(uint16_t serial, Holder holder) {
  if (!Valid(serial))
    return;
  std::lock_guard<std::mutex> guard(lock_);
  uint8_t& state = state_[serial];
  if (!(state & holder))
    return;
  state &= static_cast<uint8_t>(~holder);
  if (Held(state))
    return;
  --held_;
  // Freed now: it comes up after every serial freed before it. One never
  // handed out yet comes up in its turn anyway.
  if (!(state & kQueued) && serial < next_unused_)
    Enqueue(serial);
}

bool SerialPool::IsHeld(uint16_t serial) {
  if (!Valid(serial))
    return false;
  std::lock_guard<std::mutex> guard(lock_);
  return Held(state_[serial]);
}

size_t SerialPool::held() {
  std::lock_guard<std::mutex> guard(lock_);
  return held_;
}

void SerialPool::Enqueue(uint16_t serial) {
  free_.push_back(serial);
  state_[serial] |= kQueued;
}

}  // namespace core
}  // namespace base

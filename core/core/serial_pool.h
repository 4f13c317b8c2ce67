#ifndef CORE_CORE_SERIAL_POOL_H_
#define CORE_CORE_SERIAL_POOL_H_

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace base {
namespace core {

// The serials of one core's frames (1 to the pool's count, 0 meaning none)
// and which of them are held: by a request waiting in the waitable-request
// table, or by a copy waiting in the resend queue. An answer is matched to
// what waits by its serial alone, so a held serial is never handed out again
// until its holder lets it go.
//
// Free serials are handed out oldest first (the one freed longest ago), as a
// counter running round the serial space would, so a late answer to a
// request long gone is unlikely to meet a new one. Every call is amortised
// O(1): the free serials wait in a queue; a serial held while it waits there
// is dropped from the queue when it comes up and queued again when let go.
// Any thread: its own lock guards it, and it calls nothing outside itself.
class SerialPool {
 public:
  // Who holds a serial; a serial may be held by both at once.
  enum Holder : uint8_t {
    kWaitable = 1,
    kResendCopy = 2,
  };

  static constexpr uint16_t kWireSerials = 0xFFFF;  // every serial a frame can carry but 0

  explicit SerialPool(uint16_t count = kWireSerials);

  // The free serial freed longest ago, still free: a frame sent with it holds
  // it only once its holder says so. None when every serial is held.
  std::optional<uint16_t> Next();
  // `holder` holds `serial` from now on; false (nothing changed) when it held
  // it already or `serial` is not one of the pool's.
  bool Hold(uint16_t serial, Holder holder);
  // `holder` lets `serial` go; it is free again once nobody holds it.
  void Release(uint16_t serial, Holder holder);

  bool IsHeld(uint16_t serial);
  size_t held();
  uint16_t count() const { return count_; }

 private:
  static constexpr uint8_t kQueued = 4;  // waits in free_ (perhaps held since)

  bool Valid(uint16_t serial) const { return serial != 0 && serial <= count_; }
  static bool Held(uint8_t state) { return (state & (kWaitable | kResendCopy)) != 0; }
  void Enqueue(uint16_t serial);

  const uint16_t count_;
  std::mutex lock_;
  // Serials from here to count_ were never handed out: they come before the
  // queue, so that the queue only ever holds serials that were in use.
  uint32_t next_unused_ = 1;
  std::deque<uint16_t> free_;
  std::vector<uint8_t> state_;  // by serial: holders and kQueued
  size_t held_ = 0;
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_SERIAL_POOL_H_

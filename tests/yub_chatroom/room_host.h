#ifndef TESTS_YUB_CHATROOM_ROOM_HOST_H_
#define TESTS_YUB_CHATROOM_ROOM_HOST_H_

// A host of the chatroom library's C interface for the suites: registers the
// enter, exit and link-condition callbacks and keeps what they report, in
// order; callbacks run on the library's threads.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace testing_support {

struct RoomEvent {
  enum Kind { kEnter, kExit, kLinkCondition };
  explicit RoomEvent(Kind k) : kind(k) {}
  Kind kind;
  int64_t room_id = 0;
  int step = 0;       // enter
  int code = 0;       // enter, exit
  int value = 0;      // exit reason, link condition
  std::string text;   // enter result JSON, exit extension
  bool text_null = true;
};

class RoomHost {
 public:
  RoomHost();   // registers the callbacks
  ~RoomHost();  // unregisters them

  // Registers again (the library forgets its callbacks at clean-up).
  void Register();
  std::vector<RoomEvent> events() const;
  // Waits (up to a generous guard) until `predicate` holds over the events.
  bool WaitFor(const std::function<bool(const std::vector<RoomEvent>&)>& predicate);
  // The room's enter result with this step and code has arrived.
  bool WaitForEnter(int64_t room_id, int step, int code);
  bool WaitForExit(int64_t room_id);
  bool WaitForLinkCondition(int64_t room_id, int condition, int count = 1);
  std::vector<RoomEvent> EventsOf(int64_t room_id) const;

  void Add(RoomEvent event);

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::vector<RoomEvent> events_;
};

// The room message of send `index` of flood sender `sender`, a text whose
// client id is support/send_flood.h's FloodSendId.
std::string FloodRoomMessage(int sender, size_t index);

}  // namespace testing_support

#endif  // TESTS_YUB_CHATROOM_ROOM_HOST_H_

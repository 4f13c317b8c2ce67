#ifndef YUB_CHATROOM_LIB_CHATROOM_CLOSING_ROOMS_H_
#define YUB_CHATROOM_LIB_CHATROOM_CLOSING_ROOMS_H_

// Rooms whose core is on its way out: from the moment the room's exit is
// decided on its core thread (before the host hears it) until the clean-up
// on thread 62000 has taken that core away. An entry of such a room waits
// here and starts on a new core once the old one is gone; started on the old
// one, its login would run on a core the clean-up then removes, and the host
// would never hear how the entry ended. So a room never has two cores: a new
// one is made only while its room is not closing (Admit's `open`), and a
// closing core leaves the room before Release.
//
// Any thread. Admit runs `open` under the registry's lock; what is queued or
// handed out runs outside it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/core/yub_core.h"

namespace yub_chatroom {

class ClosingRooms {
 public:
  // An entry waiting for its room: starts it again from the beginning.
  using Start = std::function<void()>;

  enum class Admission {
    kOpen,    // the room is not closing; `open` ran
    kQueued,  // the room is closing; `start` runs after its Release
    kShut,    // the library is being cleaned up; nothing starts
  };

  // The room's core is closing. Marking it again changes nothing; nothing
  // is marked while shut. Cores are told apart by their object, never by
  // their id, which a new core may get as soon as the old one is gone.
  void Mark(int64_t room_id, const std::shared_ptr<base::core::IYubCore>& core);
  // Queues `start` while the room is closing; otherwise runs `open` (when
  // given), so that no Mark comes between the check and what `open` does
  // with the room's core.
  Admission Admit(int64_t room_id, Start start, const std::function<void()>& open);
  // The room's core `core` is gone: the entries that waited for it, in the
  // order they came. Nothing when the room's mark is another core's.
  [[nodiscard]] std::vector<Start> Release(int64_t room_id, const std::weak_ptr<base::core::IYubCore>& core);
  // The library's clean-up begins: every room's waiting entries, which will
  // not start; until Open nothing is marked or queued.
  [[nodiscard]] std::vector<std::pair<int64_t, Start>> Shut();
  // The library's threads start again.
  void Open();

 private:
  struct Closing {
    std::weak_ptr<base::core::IYubCore> core;
    std::vector<Start> waiting;
  };

  std::mutex lock_;
  bool shut_ = false;
  std::map<int64_t, Closing> rooms_;
};

}  // namespace yub_chatroom

#endif  // YUB_CHATROOM_LIB_CHATROOM_CLOSING_ROOMS_H_

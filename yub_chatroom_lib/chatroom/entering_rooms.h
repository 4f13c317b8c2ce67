#ifndef YUB_CHATROOM_LIB_CHATROOM_ENTERING_ROOMS_H_
#define YUB_CHATROOM_LIB_CHATROOM_ENTERING_ROOMS_H_

// The entries the host's calls took that have not heard their final enter
// callback yet (the login's result, or a step with a failure code), counted
// per room. Each final callback of a room's login road (core and link
// threads, thread 62000 for an entry that waited for its room's closing
// core) takes one as it goes to the host; the library's clean-up takes every
// entry still here once the rooms' threads have stopped and answers it with
// step 1 and 20000, so each entry is heard once. A login under way when the
// clean-up comes (its link connecting, its login request waiting for its
// answer, its task still queued) would otherwise end with the room's core
// and never be heard of.
//
// The host cannot tell two entries of one room apart (the enter callback
// names only the room), so a room's entries are a count: a final callback
// answers one of them.
//
// Any thread.

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace yub_chatroom {

class EnteringRooms {
 public:
  // An entry of `room_id` begins: counted before anything that may end it
  // can run.
  void Add(int64_t room_id);
  // A final enter callback of `room_id` is about to be heard: it ends one
  // of the room's entries, when one is counted (a relogin's ends none).
  void Take(int64_t room_id);
  // The library's clean-up: the room of every entry still waiting, once per
  // entry; none is left.
  [[nodiscard]] std::vector<int64_t> TakeAll();

 private:
  std::mutex lock_;
  std::map<int64_t, int> entries_;
};

}  // namespace yub_chatroom

#endif  // YUB_CHATROOM_LIB_CHATROOM_ENTERING_ROOMS_H_

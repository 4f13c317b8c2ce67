#ifndef QUARN_YUB_CHATROOM_LIBRARY_H_
#define QUARN_YUB_CHATROOM_LIBRARY_H_

#include <functional>

#include <QtGlobal>

class YubChatroomRoom;

// The chatroom library as the client's live rooms share it: started by the
// first room that holds it and cleaned up when the last lets go, with its
// process-wide callbacks registered once and each report handed to the room
// it is about. Hold, Drop, Route and Forget run on the GUI thread; Deliver on
// any thread (the library's).
class YubChatroomLibrary {
 public:
  static void Hold();
  static void Drop();

  // Reports about `room_id` go to `room` until it is forgotten.
  static void Route(qint64 room_id, YubChatroomRoom* room);
  // Forgets `room` (a newer room of the same id keeps its route).
  static void Forget(qint64 room_id, YubChatroomRoom* room);

  // Runs `report` with the room of `room_id` on the GUI thread, later; dropped
  // when no room is routed for it or the room is gone by then.
  static void Deliver(qint64 room_id, std::function<void(YubChatroomRoom*)> report);

  YubChatroomLibrary() = delete;
};

#endif  // QUARN_YUB_CHATROOM_LIBRARY_H_

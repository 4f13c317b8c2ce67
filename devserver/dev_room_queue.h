#ifndef DEVSERVER_DEV_ROOM_QUEUE_H_
#define DEVSERVER_DEV_ROOM_QUEUE_H_

// The room queue of the development server's chatroom link (service 13): per
// room, elements (key, value) in the order they were first offered. One lock
// over every queue, so an element is taken by one poll only, however many
// members poll at once.
//   20 offer: key, value, uint8 transient. A key already queued gets the new
//      value in its place; a new one goes last (403 when the room's queue is
//      full). A transient element leaves the queue once the link that offered
//      it has left the room.
//   21 poll: key (empty: the first element). Answered with the key and the
//      value taken out; 404 when there is none.
//   22 list: empty body. Answered with one group of every pair (varint 1,
//      varint count, key and value texts), or a group count of 0 when empty.
//   23 peek: as poll, without taking.
//   24 drop: empties the queue.
//   25 init: uint32 most elements the queue holds (0: no limit).
//   26 batch update: varint count, key and value texts, uint8 notify, notify
//      extension. Queued keys get their new values; the answer is a varint
//      count of the keys that were not queued (changing nothing). Notice
//      "queue_batch_update" with "keys" (the changed ones) when asked.
// A body that cannot be read (an empty batch too) is answered 414.
// Connection threads; every method may be called from any thread.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devserver/dev_rooms.h"
#include "devserver/link/loopback_server.h"

namespace testing_support {

class DevChatRoomLink;

class DevRoomQueue {
 public:
  static constexpr uint8_t kOffer = 20;
  static constexpr uint8_t kPoll = 21;
  static constexpr uint8_t kList = 22;
  static constexpr uint8_t kPeek = 23;
  static constexpr uint8_t kDrop = 24;
  static constexpr uint8_t kInit = 25;
  static constexpr uint8_t kBatchUpdate = 26;
  static constexpr uint16_t kFull = 403;
  static constexpr uint16_t kNone = 404;

  struct Element {
    std::string key;
    std::string value;
    bool transient = false;
    int connection = 0;  // the link that offered it
  };

  // Routes its commands on `link`; before the link starts.
  explicit DevRoomQueue(DevChatRoomLink& link);

  // The room's queue as it stands.
  std::vector<Element> elements(uint64_t room_id);

  DevRoomQueue(const DevRoomQueue&) = delete;
  DevRoomQueue& operator=(const DevRoomQueue&) = delete;

 private:
  struct Queue {
    std::vector<Element> elements;
    uint32_t most = 0;
  };

  LoopbackAction Offer(const LoopbackFrame& request, const DevRoomMember& sender);
  LoopbackAction Poll(const LoopbackFrame& request, const DevRoomMember& sender);
  LoopbackAction List(const LoopbackFrame& request, const DevRoomMember& sender);
  LoopbackAction Peek(const LoopbackFrame& request, const DevRoomMember& sender);
  LoopbackAction Drop(const LoopbackFrame& request, const DevRoomMember& sender);
  LoopbackAction Init(const LoopbackFrame& request, const DevRoomMember& sender);
  LoopbackAction BatchUpdate(const LoopbackFrame& request, const DevRoomMember& sender);
  // The room's queue without the transient elements whose link has left.
  // Under lock_.
  Queue& QueueOf(uint64_t room_id);
  // The element `key` names (the first for an empty key) answered; taken out
  // when `take`.
  LoopbackAction Answer(uint64_t room_id, const std::string& key, bool take);

  DevChatRoomLink& link_;
  std::mutex lock_;
  std::map<uint64_t, Queue> queues_;
};

}  // namespace testing_support

#endif  // DEVSERVER_DEV_ROOM_QUEUE_H_

#ifndef DEVSERVER_DEV_ROOM_ROBOTS_H_
#define DEVSERVER_DEV_ROOM_ROBOTS_H_

// The robots of the development server's rooms, on its chatroom link's user
// service (3): command 16 (uint64 time tag) is answered 200 with a varint
// count of robot bags (4 account id, 5 name, 6 icon, 7 intro, 10 created,
// 11 updated, 13 robot id): those of the application updated after the time
// tag (0: all). 414 for a body that is no time tag. One list for every room;
// none until a test sets them. Connection threads; any thread.

#include <cstdint>
#include <mutex>
#include <vector>

#include "devserver/dev_rooms.h"
#include "devserver/link/loopback_server.h"
#include "devserver/link/loopback_wire.h"

namespace testing_support {

class DevChatRoomLink;

class DevRoomRobots {
 public:
  static constexpr uint8_t kUserSid = 3;
  static constexpr uint8_t kSyncRobots = 16;

  explicit DevRoomRobots(DevChatRoomLink& link);

  void SetRobots(std::vector<WireBag> robots);

  DevRoomRobots(const DevRoomRobots&) = delete;
  DevRoomRobots& operator=(const DevRoomRobots&) = delete;

 private:
  LoopbackAction Sync(const LoopbackFrame& request);

  mutable std::mutex lock_;
  std::vector<WireBag> robots_;
};

}  // namespace testing_support

#endif  // DEVSERVER_DEV_ROOM_ROBOTS_H_

/*
 * Answers the robot-list command of the chatroom link from one list set by a test. Sync reads the
 * request's time tag, picks the robots changed since then and replies with their count and bags.
 */
#include "devserver/dev_room_robots.h"

#include <cstdlib>
#include <exception>
#include <utility>

#include "devserver/dev_chatroom_link.h"

namespace testing_support {

// The route captures `this`, so this object must outlive the link's use of it.
DevRoomRobots::DevRoomRobots(DevChatRoomLink& link) {
  link.Route(kUserSid, kSyncRobots, [this](const LoopbackFrame& request, const DevRoomMember&) { return Sync(request); });
}

void DevRoomRobots::SetRobots(std::vector<WireBag> robots) {
  std::lock_guard<std::mutex> hold(lock_);
  robots_ = std::move(robots);
}

LoopbackAction DevRoomRobots::Sync(const LoopbackFrame& request) {
  uint64_t since = 0;
  try {
    WireReader reader(request.body);
    since = reader.U64();
  } catch (const std::exception&) {
    // A body too short for the tag makes the reader throw, which ends here as an error answer.
    return LoopbackAction::Answer(DevChatRoomLink::kUnreadable);
  }
  std::vector<WireBag> changed;
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (const WireBag& robot : robots_) {
      // Strictly later: with since 100, a robot updated at 100 is left out and one at 101 is sent.
      // Text that strtoull cannot read counts as 0, so such a robot is not sent even for since 0.
      if (std::strtoull(BagTag(robot, 11).c_str(), nullptr, 10) > since)
        changed.push_back(robot);
    }
  }
  std::string body;
  PutVarint(&body, static_cast<uint32_t>(changed.size()));
  for (const WireBag& robot : changed)
    body += WriteBag(robot);
  return LoopbackAction::Answer(200, body);
}

}  // namespace testing_support

#ifndef YUB_CHATROOM_LIB_CHATROOM_ROOM_ROBOT_MANAGER_H_
#define YUB_CHATROOM_LIB_CHATROOM_ROOM_ROBOT_MANAGER_H_

// The robots of a room as the chatroom manager offers them: a sync from the
// server into the room's user service (answered on the room's core thread,
// or at once on the caller's thread when the room cannot ask), and the two
// blocking queries of what that sync cached (on the host's thread).

#include <cstdint>
#include <functional>
#include <string>

#include "core/core/core_callback_param.h"
#include "core/core/property.h"
#include "extension/callback/weak_callback.h"
#include "extension/memory/singleton.h"

namespace yub_chatroom {

// A robot bag as JSON: "accid", "icon", "name", "rid", "intro" (texts,
// empty when absent), "create_timetag", "update_timetag" (numbers, 0 when
// absent); indented when `styled`, else compact.
std::string RobotInfoPropertyToJsonString(const base::core::Property& robot, bool styled);

class ChatRoomRobotManager : public nbase::Singleton<ChatRoomRobotManager, true>,
                             public nbase::SupportWeakCallback {
 public:
  // room id, result code, robots JSON (an array of robot JSON texts),
  // extension text.
  using RobotsCallback = std::function<void(int64_t, int, const std::string&, const std::string&)>;

  // Asks the server for the room's robots changed since `time_tag`; the
  // room must be logged in (else 20000 or 20001 at once).
  void InvokeGetRobot(int64_t room_id, int64_t time_tag, const RobotsCallback& result);
  // The cached robots as a JSON array of robot texts; `out` unchanged when
  // the room has none (or no core).
  void InvokeQueryAllRobotBlock(int64_t room_id, std::string* out);
  // The cached robot of `accid` (a robot of empty texts when none is);
  // `out` unchanged when the room has no core.
  void InvokeQueryRobotByAccidBlock(int64_t room_id, const std::string& accid, std::string* out);

 private:
  friend class nbase::Singleton<ChatRoomRobotManager, true>;
  ChatRoomRobotManager() = default;

  void CallbackGetRobot(int64_t room_id, base::core::IAsynCallbackParam* param, const RobotsCallback& result);
};

}  // namespace yub_chatroom

#endif  // YUB_CHATROOM_LIB_CHATROOM_ROOM_ROBOT_MANAGER_H_

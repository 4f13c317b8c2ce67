/*
 * Answers the host's robot requests by two routes that share one JSON conversion. A sync is
 * checked on the caller's thread, crosses to the room's core thread, asks the user service there
 * and comes back through a weak callback. The blocking queries skip that crossing and read the
 * room's cached robots directly on the calling thread.
 */
#include "yub_chatroom_lib/chatroom/room_robot_manager.h"

#include <json/value.h>

#include <list>

#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "extension/json/json_writer.h"
#include "extension/thread/thread_checker.h"
#include "yub_chatroom_lib/chatroom/chatroom_manager.h"
#include "yub_chatroom_service/service/chatroom/answered_once.h"
#include "yub_chatroom_service/service/user/user_service.h"
#include "yub_chatroom_service/yub_chatroom_service_core_manager.h"

namespace yub_chatroom {

namespace {


// Each element is itself a compact JSON text, so a reader parses twice: first the array, then each
// string in it. The value starts as null and becomes an array at the first append, so an empty
// list is written as a null value.
std::string RobotsArrayText(const std::list<base::core::Property>& robots) {
  Json::Value array;
  for (const base::core::Property& robot : robots)
    array.append(RobotInfoPropertyToJsonString(robot, false));
  return base::extension::WriteStyledJson(array);
}

}  // namespace

std::string RobotInfoPropertyToJsonString(const base::core::Property& robot, bool styled) {
  Json::Value json(Json::objectValue);
  json["accid"] = robot.get_string(4);
  json["icon"] = robot.get_string(6);
  json["name"] = robot.get_string(5);
  json["rid"] = robot.get_string(13);
  // The cast picks jsoncpp's own 64-bit constructor; a bare uint64_t can be ambiguous where it is
  // a different integer type.
  json["create_timetag"] = Json::UInt64(robot.get_uint64(10));
  json["update_timetag"] = Json::UInt64(robot.get_uint64(11));
  json["intro"] = robot.get_string(7);
  return styled ? base::extension::WriteStyledJson(json) : base::extension::WriteCompactJson(json);
}

void ChatRoomRobotManager::InvokeGetRobot(int64_t room_id, int64_t time_tag, const RobotsCallback& result) {
  std::shared_ptr<base::core::IYubCore> core;
  const int code = ChatRoomManager::GetInstance()->CheckChatRoom(room_id, &core, ChatRoomManager::kCheckOperation);
  if (code != base::core::ResultOk) {
    // Calling an empty std::function throws, so a host that passes no result function is simply
    // not answered.
    if (result)
      result(room_id, code, std::string(), std::string());
    return;
  }
  ChatRoomManager::RunOnCore(FROM_HERE, core, [this, room_id, time_tag,
                                    once = service::CompletionOnce(room_id, result, base::core::kResSDKNotReady)](
                                       base::core::IYubCore& room_core) {
    auto* user = base::core::ServiceOf<service::UserService>(&room_core);
    // Returning without a call leaves the answer to `once`, which was given kResSDKNotReady for a
    // request let go unanswered.
    if (!user)
      return;
    // The cast wraps a negative tag: -1 is sent as 18446744073709551615.
    user->SyncRobot(static_cast<uint64_t>(time_tag),
                    ToWeakCallback([this, room_id, once](base::core::IAsynCallbackParam* param) {
                      CallbackGetRobot(room_id, param, once);
                    }),
                    nullptr);
  });
}

void ChatRoomRobotManager::CallbackGetRobot(int64_t room_id, base::core::IAsynCallbackParam* param,
                                            const RobotsCallback& result) {
  DCHECK_ON_THREAD(ChatRoomManager::RoomCoreThread(room_id));
  // The cast is unchecked, so this must stay bound to SyncRobot alone. The robots are written out
  // whatever the error code is.
  auto* robots = static_cast<service::SyncRobotParam*>(param);
  if (result)
    result(room_id, robots->error_code_, RobotsArrayText(robots->robots_), std::string());
}

void ChatRoomRobotManager::InvokeQueryAllRobotBlock(int64_t room_id, std::string* out) {
  std::shared_ptr<service::RoomRobots> robots = service::RoomRobotsOf(room_id);
  if (!robots)
    return;
  const std::list<base::core::Property> list = robots->List();
  if (!list.empty())
    *out = RobotsArrayText(list);
}

void ChatRoomRobotManager::InvokeQueryRobotByAccidBlock(int64_t room_id, const std::string& accid, std::string* out) {
  std::shared_ptr<service::RoomRobots> robots = service::RoomRobotsOf(room_id);
  if (!robots)
    return;
  // Starts as an empty bag, so an unknown `accid` still yields an object with all seven keys.
  base::core::Property robot;
  (void)robots->Find(accid, &robot);
  *out = RobotInfoPropertyToJsonString(robot, true);
}

}  // namespace yub_chatroom

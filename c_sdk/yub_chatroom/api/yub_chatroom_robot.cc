// The chatroom library's robot functions, rows of the C adaptor.
#include "yub_chatroom_sdk/yub_chatroom_robot.h"

#include <string>

#include "c_sdk/common/yub_api_adaptor.h"
#include "yub_chatroom_lib/chatroom/room_robot_manager.h"

using yub::capi::Str;

namespace {

yub_chatroom::ChatRoomRobotManager* Manager() { return yub_chatroom::ChatRoomRobotManager::GetInstance(); }

}  // namespace

extern "C" {

// The result goes only to `cb`, together with `user_data`; json_extension has no effect on the
// request.
void yub_chatroom_get_robots_async(int64_t room_id, int64_t time_tag, const char *json_extension,
                                   yub_chatroom_result_cb_func cb, const void *user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data, room_id);
  (void)json_extension;
  YUB_API_LOG("[api]chatroom.call get robot, {0}", time_tag);
  // The log format picks the callback's arguments by position: {0} is the room id and {1} the int
  // after it, so the line prints them in reverse order.
  Manager()->InvokeGetRobot(room_id, time_tag,
                            yub::capi::BindResult<int64_t, int, std::string, std::string>(
                                "[api]chatroom.invoke get robot cb({1}), room:{0}", cb, user_data));
}

char *yub_chatroom_query_all_robots_block(int64_t room_id) {
  // The early answer is made by ReturnText as well, so the host gets the same kind of pointer on
  // both ways out.
  YUB_API_DOOR_OR(yub::capi::ReturnText(std::string()));
  YUB_API_LOG("[api]chatroom.call query all robots block");
  std::string robots;
  // The text is read right after this call, so it must be filled before the call returns; if
  // nothing is written, the host gets empty text.
  Manager()->InvokeQueryAllRobotBlock(room_id, &robots);
  return yub::capi::ReturnText(robots);
}

char *yub_chatroom_query_robot_by_accid_block(int64_t room_id, const char *accid) {
  YUB_API_DOOR_OR(yub::capi::ReturnText(std::string()));
  YUB_API_LOG("[api]chatroom.call query robot by id block, {0}", accid);
  std::string robot;
  Manager()->InvokeQueryRobotByAccidBlock(room_id, Str(accid), &robot);
  return yub::capi::ReturnText(robot);
}

}  // extern "C"

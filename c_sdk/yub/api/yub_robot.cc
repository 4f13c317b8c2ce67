// The robot family: rows of the C adaptor over the robot manager.
#include "yub_sdk/yub_robot.h"

#include <string>

#include "c_sdk/common/yub_api_adaptor.h"
#include "yub_lib/robot/robot_manager.h"

extern "C" {

// The extension argument is not used. A change reaches the host as two numbers and a text,
// followed by the null extension.
void yub_robot_reg_changed_callback(const char* /*json_extension*/, yub_robot_change_cb_func cb,
                                    const void* user_data) {
  YUB_API_DOOR_REG();
  YUB_API_LOG("[api]robot.reg change callback");
  // The extension argument of a robot change is always a null pointer.
  yub::RobotManager::GetInstance()->SetChangeCallback(
      yub::capi::BindNotice<int, int, std::string>(nullptr, cb, user_data, yub::capi::kNullText));
}

// The manager writes its answer into out, and ReturnText turns that into the char* the host
// receives. A refused call goes through ReturnText as well, with an empty text, so both paths hand
// back the same kind of pointer.
char* yub_robot_query_all_robots_block(const char* /*json_extension*/) {
  YUB_API_DOOR_OR(yub::capi::ReturnText(std::string()));
  YUB_API_LOG("[api]robot.call query all robots block");
  std::string out;
  yub::RobotManager::GetInstance()->InvokeQueryAllRobotBlock(out);
  return yub::capi::ReturnText(out);
}

// Works as yub_robot_query_all_robots_block does, but for one accid; a refused call again yields
// an empty text made by ReturnText.
char* yub_robot_query_robot_by_accid_block(const char* accid, const char* /*json_extension*/) {
  YUB_API_DOOR_OR(yub::capi::ReturnText(std::string()));
  YUB_API_LOG("[api]robot.call query robot by id block, {0}", accid);
  std::string out;
  yub::RobotManager::GetInstance()->InvokeQueryRobotByAccidBlock(yub::capi::Str(accid), out);
  return yub::capi::ReturnText(out);
}

// The host's signed timetag is cast to uint64_t for the manager, so values from zero up pass
// unchanged. The answer comes through cb as a code and two texts.
void yub_robot_get_robots_async(int64_t timetag, const char* /*json_extension*/, yub_robot_query_cb_func cb,
                                const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  YUB_API_LOG("[api]robot.call get robot, {0}", timetag);
  yub::RobotManager::GetInstance()->InvokeGetRobot(
      static_cast<uint64_t>(timetag),
      yub::capi::BindResult<int, const std::string&, const std::string&>("[api]robot.invoke get robot cb({0})", cb,
                                                                         user_data));
}

}  // extern "C"

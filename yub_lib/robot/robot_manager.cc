/*
 * Serves robot accounts to the host as JSON text, either from the user service's list on the
 * caller's thread or from a sync whose result arrives on the core thread. The three queries first
 * take a held user service and handle its absence themselves. RobotInfoPropertyToJsonString writes
 * one robot, and RobotListToJson gathers such texts for the list query, the fetch reply and the
 * change notification.
 */
#include "yub_lib/robot/robot_manager.h"

#include <json/json.h>

#include "core/core/held_service.h"
#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "extension/thread/thread_checker.h"
#include "yub_lib/helper/check_service.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_service/service/user/user_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace {

// Held: the host's thread uses it while a logout may take it down.
base::core::HeldService<service::IUserService> UserService() {
  return base::core::HoldServiceOf<service::IUserService>(service::IYubCore_Get());
}

}  // namespace

std::string RobotInfoPropertyToJsonString(const base::core::Property& robot, bool styled) {
  Json::Value value;
  value["accid"] = robot.get_string(service::kRobotTagAccid);
  value["name"] = robot.get_string(service::kRobotTagName);
  value["icon"] = robot.get_string(service::kRobotTagIcon);
  value["intro"] = robot.get_string(service::kRobotTagIntro);
  value["create_timetag"] = Json::UInt64(robot.get_uint64(service::kRobotTagCreateTime));
  value["update_timetag"] = Json::UInt64(robot.get_uint64(service::kRobotTagUpdateTime));
  value["rid"] = robot.get_string(service::kRobotTagRid);
  return styled ? value.toStyledString() : GetNoStyledJsonString(value);
}

// Each element is a string holding one robot's JSON, not a nested object, so a reader parses it
// separately. With no robots nothing is appended and the value stays a JSON null rather than an
// empty array.
std::string RobotManager::RobotListToJson(const service::PropertyList& robots) {
  Json::Value list;
  for (const base::core::Property& robot : robots)
    list.append(RobotInfoPropertyToJsonString(robot, false));
  return list.toStyledString();
}

// out is written only when there are robots; without a service or with an empty list it keeps what
// the caller put in it.
void RobotManager::InvokeQueryAllRobotBlock(std::string& out) {
  auto user = UserService();
  if (!user)
    return;
  service::PropertyList robots;
  user->GetRobotList(robots);
  if (!robots.empty())
    out = RobotListToJson(robots);
}

// Once there is a service, out is always overwritten: if the lookup leaves the record empty, the
// host gets an object with empty texts and zero times.
void RobotManager::InvokeQueryRobotByAccidBlock(const std::string& accid, std::string& out) {
  auto user = UserService();
  if (!user)
    return;
  base::core::Property robot;
  user->GetRobotByAccid(accid, robot);
  out = RobotInfoPropertyToJsonString(robot, true);
}

void RobotManager::InvokeGetRobot(uint64_t timetag, const service::UserCallbackB& cb) {
  auto user = UserService();
  if (!user) {
    // No user service before a login: the host hears why, with no robots,
    // rather than waiting for a fetch that never starts.
    tools::AnswerAbsentService(cb, RobotListToJson(service::PropertyList()), std::string());
    return;
  }
  user->Invoke_SyncRobot(timetag, ToWeakCallback([this](base::core::IAsynCallbackParam* param) {
                           CallbackGetRobot(param);
                         }),
                         cb);
}

void RobotManager::CallbackGetRobot(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  // The static_cast checks nothing at run time, so this handler must be bound only to requests
  // that reply with a SyncRobotParam.
  auto* result = static_cast<service::SyncRobotParam*>(param);
  if (result->host_callback)
    result->host_callback(result->res_code, RobotListToJson(result->robots), std::string());
}

void RobotManager::InvokeSyncRobotListCallback(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* result = static_cast<service::SyncRobotListParam*>(param);
  std::string text;
  // A failed or empty sync reaches the callback as an empty string, whereas CallbackGetRobot
  // passes the text null with a line feed for an empty list.
  if (result->res_code == base::core::ResultOk && !result->robots.empty())
    text = RobotListToJson(result->robots);
  change_cb_.Run(result->res_code, 0, text);
}

}  // namespace yub

#ifndef YUB_LIB_ROBOT_ROBOT_MANAGER_H_
#define YUB_LIB_ROBOT_ROBOT_MANAGER_H_

#include <cstdint>
#include <string>

#include "core/core/core_callback_param.h"
#include "core/core/property.h"
#include "extension/callback/weak_callback.h"
#include "extension/memory/singleton.h"
#include "yub_service/callback_slot.h"
#include "yub_service/service/user/user_protocol.h"

namespace yub {

// One robot as host JSON: every key, empty texts and 0 where the record has
// no value; styled or compact.
std::string RobotInfoPropertyToJsonString(const base::core::Property& robot, bool styled);

// The robot accounts as the host sees them. The blocking queries run on the
// caller's thread over the user service's robot list (an immutable list
// swapped whole, so no lock is needed); fetch replies and the robot-list
// notification arrive on the core thread (2).
class RobotManager : public nbase::Singleton<RobotManager, true>, public nbase::SupportWeakCallback {
 public:
  // (code, change type, robot list text); the C layer adds the null extension.
  using ChangeCallback = CallbackSlot<int, int, const std::string&>;

  void InvokeQueryAllRobotBlock(std::string& out);
  void InvokeQueryRobotByAccidBlock(const std::string& accid, std::string& out);
  void InvokeGetRobot(uint64_t timetag, const service::UserCallbackB& cb);
  void CallbackGetRobot(base::core::IAsynCallbackParam* param);
  void InvokeSyncRobotListCallback(base::core::IAsynCallbackParam* param);

  void SetChangeCallback(ChangeCallback::Function fn) { change_cb_.Set(std::move(fn)); }

  // The styled array of compact robot texts; "null" plus a line feed when empty.
  static std::string RobotListToJson(const service::PropertyList& robots);

 private:
  ChangeCallback change_cb_;
};

}  // namespace yub

#endif  // YUB_LIB_ROBOT_ROBOT_MANAGER_H_

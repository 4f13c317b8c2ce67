#ifndef YUB_CHATROOM_SERVICE_SERVICE_USER_USER_SERVICE_H_
#define YUB_CHATROOM_SERVICE_SERVICE_USER_USER_SERVICE_H_

// The room core's user service (3): asks the server for the room's robots
// (command 16), keeps the last list it got (a failed or timed-out sync
// empties it) and answers the chatroom manager's lookups from it. The sync
// runs on the room's core thread (Invoke_SyncRobot may be called from any
// thread and only posts there); the lookups run on the host's thread, so the
// list has a lock of its own.

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "core/core/core_callback_param.h"
#include "core/core/property.h"
#include "core/core/service.h"
#include "core/core/yub_core.h"
#include "extension/callback/weak_callback.h"
#include "extension/memory/packet.h"
#include "yub_chatroom_service/service/chatroom/room_request.h"

namespace yub_chatroom {
namespace service {

// (result code, robots JSON text, extension text).
using RobotsCompletion = std::function<void(int, const std::string&, const std::string&)>;

constexpr uint8_t kCidSyncRobot = 16;
// The robot's account id within its bag.
constexpr uint32_t kRobotTagAccid = 4;

// uint64 time tag; the host's completion travels with it.
class SyncRobotRequest : public nbase::Marshallable {
 public:
  void marshal(nbase::Pack& pack) const override { pack.push_uint64(timetag); }
  void unmarshal(const nbase::Unpack&) override {}
  uint64_t timetag = 0;
  RobotsCompletion host_callback;
};

// A varint count of robot bags.
struct SyncRobotResponse : public nbase::Marshallable {
  void marshal(nbase::Pack& pack) const override;
  void unmarshal(const nbase::Unpack& unpack) override;
  std::list<base::core::Property> robots;
};

class UserService;
using SyncRobotAnswer = RoomAnswer<SyncRobotRequest, SyncRobotResponse>;

class SyncRobotParam : public base::core::IAsynCallbackParam {
 public:
  int error_code_ = 0;
  std::list<base::core::Property> robots_;
  RobotsCompletion host_callback_;
};

class UserService : public base::core::IService, public nbase::SupportWeakCallback {
 public:
  explicit UserService(std::weak_ptr<base::core::IYubCore> core);

  void Release() override { delete this; }
  int OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) override;
  bool OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                        const base::core::CoreCallback& callback) override;

  void InvokeInitService(int64_t room_id) { room_id_ = room_id; }
  void Invoke_SyncRobot(uint64_t timetag, const ChatRoomCallback& callback, const RobotsCompletion& host_callback);

  // Copies of the cached robots; any thread.
  std::list<base::core::Property> GetRobotList();
  // The first robot whose account id is `accid`; false (and `robot` as it
  // was) when none is.
  bool GetRobotByAccid(const std::string& accid, base::core::Property* robot);

  // The robot sync row's answer. Core thread.
  void OnSyncRobotAnswer(SyncRobotAnswer& answer);

 private:
  std::weak_ptr<base::core::IYubCore> core_;
  int64_t room_id_ = 0;
  std::mutex robots_lock_;
  std::list<base::core::Property> robots_;
};

}  // namespace service
}  // namespace yub_chatroom

#endif  // YUB_CHATROOM_SERVICE_SERVICE_USER_USER_SERVICE_H_

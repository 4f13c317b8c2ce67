#ifndef YUB_CHATROOM_SERVICE_SERVICE_USER_USER_SERVICE_H_
#define YUB_CHATROOM_SERVICE_SERVICE_USER_USER_SERVICE_H_

// The room core's user service (3): asks the server for the room's robots
// (command 16), keeps the last list it got (a failed or timed-out sync
// empties it) for the chatroom manager's lookups. The sync runs on the
// room's core thread; the lookups run on the host's thread (RoomRobotsOf).

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/core/core_callback_param.h"
#include "core/core/property.h"
#include "core/core/service.h"
#include "core/core/service_id.h"
#include "core/core/yub_core.h"
#include "extension/callback/weak_callback.h"
#include "extension/memory/packet.h"
#include "core/core/command.h"
#include "yub_chatroom_service/service/chatroom/chatroom_service_def.h"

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
using SyncRobotAnswer = base::core::CommandAnswer<SyncRobotRequest, SyncRobotResponse>;

class SyncRobotParam : public base::core::IAsynCallbackParam {
 public:
  int error_code_ = 0;
  std::list<base::core::Property> robots_;
  RobotsCompletion host_callback_;
};

// The robots a room's last sync got. Kept apart from the service and shared:
// the host's blocking lookups run on its own threads and hold what they read
// while the room may be leaving. Any thread.
class RoomRobots {
 public:
  void Set(std::list<base::core::Property> robots);
  std::list<base::core::Property> List();
  // The first robot whose account id is `accid`; false (and `robot` as it
  // was) when none is.
  bool Find(const std::string& accid, base::core::Property* robot);

 private:
  std::mutex lock_;
  std::list<base::core::Property> robots_;
};

// The robots of the room's user service; null while the room has none.
std::shared_ptr<RoomRobots> RoomRobotsOf(int64_t room_id);

class UserService : public base::core::IService, public nbase::SupportWeakCallback {
 public:
  static constexpr unsigned short kServiceId = base::core::SVID_YUB_USER;

  explicit UserService(std::weak_ptr<base::core::IYubCore> core);

  void Release() override { delete this; }
  int OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) override;
  bool OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                        const base::core::CoreCallback& callback) override;

  ~UserService() override;

  void InvokeInitService(int64_t room_id);
  // Core thread.
  void SyncRobot(uint64_t timetag, const ChatRoomCallback& callback, const RobotsCompletion& host_callback);

  // The robot sync row's answer. Core thread.
  void OnSyncRobotAnswer(SyncRobotAnswer& answer);

 private:
  std::weak_ptr<base::core::IYubCore> core_;
  // The number of the room's core thread, for the checks of what runs there.
  const int64_t core_thread_;
  int64_t room_id_ = 0;
  const std::shared_ptr<RoomRobots> robots_ = std::make_shared<RoomRobots>();
};

}  // namespace service
}  // namespace yub_chatroom

#endif  // YUB_CHATROOM_SERVICE_SERVICE_USER_USER_SERVICE_H_

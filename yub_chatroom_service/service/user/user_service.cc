#include "yub_chatroom_service/service/user/user_service.h"

#include <utility>

#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "extension/log/log.h"

namespace yub_chatroom {
namespace service {

void SyncRobotResponse::marshal(nbase::Pack& pack) const {
  pack.push_varint(static_cast<uint32_t>(robots.size()));
  for (const base::core::Property& robot : robots)
    robot.marshal(pack);
}

void SyncRobotResponse::unmarshal(const nbase::Unpack& unpack) {
  const uint32_t count = unpack.pop_varint();
  for (uint32_t i = 0; i < count; ++i) {
    base::core::Property robot;
    robot.unmarshal(unpack);
    robots.push_back(std::move(robot));
  }
}

namespace {

const RoomCommand<UserService, SyncRobotRequest, SyncRobotResponse> kSyncRobot{
    kCidSyncRobot, &UserService::OnSyncRobotAnswer, base::core::SVID_YUB_USER};

}  // namespace

UserService::UserService(std::weak_ptr<base::core::IYubCore> core)
    : base::core::IService(base::core::SVID_YUB_USER), core_(std::move(core)) {}

void UserService::Invoke_SyncRobot(uint64_t timetag, const ChatRoomCallback& callback,
                                   const RobotsCompletion& host_callback) {
  SyncRobotRequest request;
  request.timetag = timetag;
  request.host_callback = host_callback;
  PostRoomCommand(this, core_, kSyncRobot, std::move(request), callback, -1);
}

int UserService::OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& /*body*/) {
  if (frame.res == base::core::ResultOk)
    return base::core::ResultOk;
  YLOG_WAR("User Service OnPacket command id {0} res error: {1}") << static_cast<int>(frame.cid) << frame.res;
  return frame.res;
}

bool UserService::OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                                   const base::core::CoreCallback& callback) {
  if (frame.res != base::core::ResultOk)
    YLOG_WAR("User Service OnWaitablePacket command id {0} res error: {1}") << static_cast<int>(frame.cid) << frame.res;
  return frame.cid == kCidSyncRobot && DeliverRoomAnswer(frame, body, callback);
}

void UserService::OnSyncRobotAnswer(SyncRobotAnswer& answer) {
  SyncRobotParam param;
  param.error_code_ = answer.code;
  param.host_callback_ = answer.request.host_callback;
  param.robots_ = std::move(answer.reply.robots);
  {
    // Whatever the answer, the list is what it said: a failed sync leaves none.
    std::lock_guard<std::mutex> hold(robots_lock_);
    robots_ = param.robots_;
  }
  if (answer.result)
    answer.result(&param);
}

std::list<base::core::Property> UserService::GetRobotList() {
  std::lock_guard<std::mutex> hold(robots_lock_);
  return robots_;
}

bool UserService::GetRobotByAccid(const std::string& accid, base::core::Property* robot) {
  std::lock_guard<std::mutex> hold(robots_lock_);
  for (const base::core::Property& candidate : robots_) {
    if (candidate.get_string(kRobotTagAccid) == accid) {
      *robot = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace service
}  // namespace yub_chatroom

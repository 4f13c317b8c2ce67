/*
 * Fetches a room's robots from the server, keeps the last list and lets other threads look it up
 * by room id. SyncRobot sends the command on the core thread; the answer comes back through
 * OnWaitablePacket to OnSyncRobotAnswer, which stores the list and then runs the caller's
 * callback. The list lives in a RoomRobots that the service shares and g_rooms refers to weakly,
 * so a reader may hold it longer than the service lives. InvokeInitService makes it findable, and
 * the destructor withdraws it.
 */
#include "yub_chatroom_service/service/user/user_service.h"

#include <map>
#include <mutex>
#include <utility>

#include "core/core/host_named_ids.h"
#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"

namespace yub_chatroom {
namespace service {

void SyncRobotResponse::marshal(nbase::Pack& pack) const {
  pack.push_varint(static_cast<uint32_t>(robots.size()));
  for (const base::core::Property& robot : robots)
    robot.marshal(pack);
}

// Appends without clearing, so the reply must start empty; a count of 0 adds nothing.
void SyncRobotResponse::unmarshal(const nbase::Unpack& unpack) {
  const uint32_t count = unpack.pop_varint();
  for (uint32_t i = 0; i < count; ++i) {
    base::core::Property robot;
    robot.unmarshal(unpack);
    robots.push_back(std::move(robot));
  }
}

namespace {

const base::core::Command<UserService, SyncRobotRequest, SyncRobotResponse> kSyncRobot{
    base::core::SVID_YUB_USER, kCidSyncRobot, &UserService::OnSyncRobotAnswer};

// Gives -1 when the core is already gone.
int64_t CoreThreadOf(const std::weak_ptr<base::core::IYubCore>& core) {
  std::shared_ptr<base::core::IYubCore> alive = core.lock();
  return alive ? alive->CoreThreadId() : -1;
}

}  // namespace

namespace {

// Room id -> the robots of its user service while that service lives. Never
// destroyed: the rooms' core threads may reach it through the process's exit.
std::mutex& g_rooms_lock = *new std::mutex;
std::map<int64_t, std::weak_ptr<RoomRobots>>& g_rooms = *new std::map<int64_t, std::weak_ptr<RoomRobots>>;

}  // namespace

void RoomRobots::Set(std::list<base::core::Property> robots) {
  std::lock_guard<std::mutex> hold(lock_);
  robots_ = std::move(robots);
}

// The copy is made before the lock is released, so a later Set leaves the caller's list as it was.
std::list<base::core::Property> RoomRobots::List() {
  std::lock_guard<std::mutex> hold(lock_);
  return robots_;
}

bool RoomRobots::Find(const std::string& accid, base::core::Property* robot) {
  std::lock_guard<std::mutex> hold(lock_);
  for (const base::core::Property& candidate : robots_) {
    if (candidate.get_string(kRobotTagAccid) == accid) {
      *robot = candidate;
      return true;
    }
  }
  return false;
}

// Null also when the entry's list is already gone. The pointer returned keeps the list alive by
// itself; g_rooms_lock covers only the search.
std::shared_ptr<RoomRobots> RoomRobotsOf(int64_t room_id) {
  std::lock_guard<std::mutex> hold(g_rooms_lock);
  auto it = g_rooms.find(room_id);
  return it == g_rooms.end() ? nullptr : it->second.lock();
}

// core_thread_ is read from core_, so core_ must stay declared before it in the class.
UserService::UserService(std::weak_ptr<base::core::IYubCore> core)
    : base::core::IService(base::core::SVID_YUB_USER), core_(std::move(core)), core_thread_(CoreThreadOf(core_)) {}

UserService::~UserService() {
  std::lock_guard<std::mutex> hold(g_rooms_lock);
  auto it = g_rooms.find(room_id_);
  // Only this service's own entry goes. If room 7 was entered again before this service died,
  // g_rooms[7] already holds the new service's list and must stay.
  if (it != g_rooms.end() && it->second.lock() == robots_)
    g_rooms.erase(it);
}

void UserService::InvokeInitService(int64_t room_id) {
  DCHECK_ON_THREAD(core_thread_);
  room_id_ = room_id;
  std::lock_guard<std::mutex> hold(g_rooms_lock);
  g_rooms[room_id] = robots_;
}

void UserService::SyncRobot(uint64_t timetag, const ChatRoomCallback& callback,
                            const RobotsCompletion& host_callback) {
  DCHECK_ON_THREAD(core_thread_);
  std::shared_ptr<base::core::IYubCore> core = core_.lock();
  if (!core)
    return;
  SyncRobotRequest request;
  request.timetag = timetag;
  // Marshal does not write the completion to the wire; OnSyncRobotAnswer takes it back from
  // answer.request.
  request.host_callback = host_callback;
  (void)base::core::SendCommandNow(core, this, kSyncRobot, std::move(request), callback);
}

int UserService::OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& /*body*/) {
  DCHECK_ON_THREAD(core_thread_);
  if (frame.res == base::core::ResultOk)
    return base::core::ResultOk;
  YLOG_WAR("User Service OnPacket command id {0} res error: {1}") << static_cast<int>(frame.cid) << frame.res;
  return frame.res;
}

bool UserService::OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                                   const base::core::CoreCallback& callback) {
  DCHECK_ON_THREAD(core_thread_);
  if (frame.res != base::core::ResultOk)
    YLOG_WAR("User Service OnWaitablePacket command id {0} res error: {1}") << static_cast<int>(frame.cid) << frame.res;
  // A frame with an error result is still delivered, so the waiting caller hears of the failure.
  // Other commands give false without reaching DeliverAnswer.
  return frame.cid == kCidSyncRobot && base::core::DeliverAnswer(frame, body, callback);
}

void UserService::OnSyncRobotAnswer(SyncRobotAnswer& answer) {
  DCHECK_ON_THREAD(core_thread_);
  SyncRobotParam param;
  param.error_code_ = answer.code;
  param.host_callback_ = answer.request.host_callback;
  // A robot is named by its account: one the host could never name back is
  // no robot of the room's list, nor of the one kept.
  base::core::DropRecordsHostCannotName(answer.reply.robots, {kRobotTagAccid}, "the room's robot list");
  param.robots_ = std::move(answer.reply.robots);
  // Whatever the answer, the list is what it said: a failed sync leaves none.
  robots_->Set(param.robots_);
  // Runs after Set, so a lookup made from the callback finds the new list. param lives on this
  // stack: the callback must take what it wants to keep before it returns.
  if (answer.reply_callback)
    answer.reply_callback(&param);
}

}  // namespace service
}  // namespace yub_chatroom

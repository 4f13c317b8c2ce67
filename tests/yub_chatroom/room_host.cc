/*
 * Records what the chatroom library reports through its C callbacks and lets a test block until an
 * expected report has come. Each callback turns its arguments into an event and finds its host
 * through the user data; the host appends the event under its lock and wakes the waiters. A wait
 * scans the whole list, and nothing here removes events, so one that arrived before the wait began
 * counts as well. The message builder at the end only supplies text for sending.
 */
#include "room_host.h"

#include <chrono>
#include <thread>

#include <json/json.h>

#include "extension/json/json_writer.h"
#include "support/send_flood.h"
#include "yub_chatroom_sdk/yub_chatroom_sdk.h"

namespace testing_support {

namespace {

constexpr auto kGuard = std::chrono::seconds(20);

// The pointer is the host that was passed at registration; the C interface carries it as const,
// hence the cast.
RoomHost* HostOf(const void* user_data) { return static_cast<RoomHost*>(const_cast<void*>(user_data)); }

void OnEnter(int64_t room_id, int step, int code, const char* result, const char*, const void* user_data) {
  RoomEvent event(RoomEvent::kEnter);
  event.room_id = room_id;
  event.step = step;
  event.code = code;
  // Null and empty text both end up as an empty string, so the difference is kept in a flag.
  event.text_null = result == nullptr;
  event.text = result ? result : "";
  HostOf(user_data)->Add(std::move(event));
}

void OnExit(int64_t room_id, int code, int reason, const char* ext, const void* user_data) {
  RoomEvent event(RoomEvent::kExit);
  event.room_id = room_id;
  event.code = code;
  event.value = reason;
  event.text_null = ext == nullptr;
  event.text = ext ? ext : "";
  HostOf(user_data)->Add(std::move(event));
}

void OnLinkCondition(int64_t room_id, int condition, const char*, const void* user_data) {
  RoomEvent event(RoomEvent::kLinkCondition);
  event.room_id = room_id;
  event.value = condition;
  HostOf(user_data)->Add(std::move(event));
}

}  // namespace

RoomHost::RoomHost() { Register(); }

// Can be called again on the same host, as after a clean-up and a new init; the events gathered so
// far stay.
void RoomHost::Register() {
  yub_chatroom_reg_enter_cb(nullptr, OnEnter, this);
  yub_chatroom_reg_exit_cb(nullptr, OnExit, this);
  yub_chatroom_reg_link_condition_cb(nullptr, OnLinkCondition, this);
}

// Takes the host's pointer back out of the library before the object goes.
RoomHost::~RoomHost() {
  yub_chatroom_reg_enter_cb(nullptr, nullptr, nullptr);
  yub_chatroom_reg_exit_cb(nullptr, nullptr, nullptr);
  yub_chatroom_reg_link_condition_cb(nullptr, nullptr, nullptr);
}

void RoomHost::Add(RoomEvent event) {
  std::lock_guard<std::mutex> hold(lock_);
  events_.push_back(std::move(event));
  changed_.notify_all();
}

// Returns a copy, so callers can walk it without the lock while callbacks go on adding.
std::vector<RoomEvent> RoomHost::events() const {
  std::lock_guard<std::mutex> hold(lock_);
  return events_;
}

std::vector<RoomEvent> RoomHost::EventsOf(int64_t room_id) const {
  std::vector<RoomEvent> of_room;
  for (const RoomEvent& event : events()) {
    if (event.room_id == room_id)
      of_room.push_back(event);
  }
  return of_room;
}

// The predicate runs with the lock held, so it must use the list it is given: calling events()
// from it would lock the same mutex twice. After 20 seconds the result is whatever the predicate
// says then.
bool RoomHost::WaitFor(const std::function<bool(const std::vector<RoomEvent>&)>& predicate) {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_for(hold, kGuard, [&] { return predicate(events_); });
}

bool RoomHost::WaitForEnter(int64_t room_id, int step, int code) {
  return WaitFor([&](const std::vector<RoomEvent>& events) {
    for (const RoomEvent& e : events) {
      if (e.kind == RoomEvent::kEnter && e.room_id == room_id && e.step == step && e.code == code)
        return true;
    }
    return false;
  });
}

bool RoomHost::WaitForExit(int64_t room_id) {
  return WaitFor([&](const std::vector<RoomEvent>& events) {
    for (const RoomEvent& e : events) {
      if (e.kind == RoomEvent::kExit && e.room_id == room_id)
        return true;
    }
    return false;
  });
}

// Counts matches over the host's whole life: with a count of 2, one earlier report and one new one
// are enough.
bool RoomHost::WaitForLinkCondition(int64_t room_id, int condition, int count) {
  return WaitFor([&](const std::vector<RoomEvent>& events) {
    int seen = 0;
    for (const RoomEvent& e : events)
      seen += e.kind == RoomEvent::kLinkCondition && e.room_id == room_id && e.value == condition;
    return seen >= count;
  });
}

std::string FloodRoomMessage(int sender, size_t index) {
  Json::Value msg;
  // The id comes back in the acknowledgement and ties it to its send; sender 0 with index 0 gives
  // "s0-0".
  msg["client_msg_id"] = FloodSendId(sender, index);
  msg["msg_type"] = 0;
  msg["body"] = "x";
  return base::extension::WriteCompactJson(msg);
}

}  // namespace testing_support

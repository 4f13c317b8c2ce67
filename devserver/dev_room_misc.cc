/*
 * Grants upload tokens to chatroom members and records the log URLs they commit. The constructor
 * routes the two commands to their handlers, which read the body first and take lock_ only for the
 * shared lists and counters. AskForLogs goes the other way, pushing an empty request to a room,
 * and the getters return copies for tests to inspect.
 */
#include "devserver/dev_room_misc.h"

#include <algorithm>
#include <exception>

#include "devserver/dev_chatroom_link.h"
#include "devserver/dev_misc_service.h"
#include "devserver/dev_service.h"

namespace testing_support {

namespace {

constexpr uint16_t kUnreadable = 414;
// A client asks for 50; more than this is not handed out at once.
constexpr uint32_t kMostTokensPerRequest = 200;

}  // namespace

DevRoomMisc::DevRoomMisc(DevChatRoomLink& link, DevMiscService& grants) : link_(link), grants_(grants) {
  link.Route(kSid, kGetUlkToken,
             [this](const LoopbackFrame& request, const DevRoomMember& sender) { return Tokens(request, sender); });
  link.Route(kSid, kCommitSDKLogUrl,
             [this](const LoopbackFrame& request, const DevRoomMember& sender) { return Commit(request, sender); });
}

LoopbackAction DevRoomMisc::Tokens(const LoopbackFrame& request, const DevRoomMember& sender) {
  uint32_t count = 0;
  WireBag scene;
  try {
    WireReader body(request.body);
    // A request for 500 is cut to 200; the reply's leading count is the cut number, matching the
    // bags written below.
    count = std::min(body.U32(), kMostTokensPerRequest);
    scene = ReadBag(body);
  } catch (const std::exception&) {
    return LoopbackAction::Answer(kUnreadable);
  }
  const std::string tag = BagTag(scene, 8);
  std::string reply;
  PutVarint(&reply, count);
  std::lock_guard<std::mutex> hold(lock_);
  // Recorded ahead of the refusal check so that refused requests show up in token_scenes() as
  // well.
  token_scenes_.push_back(tag);
  if (refusals_left_ > 0) {
    --refusals_left_;
    return LoopbackAction::Answer(refusal_code_);
  }
  for (uint32_t i = 0; i < count; ++i) {
    // The counter runs across all rooms, so no name repeats: two tokens for room 7 end in log-1
    // and log-2, and the next one for room 9 is room-9-log-3.
    const std::string object = "room-" + std::to_string(sender.room_id) + "-log-" + std::to_string(next_object_++);
    // Runs with lock_ held, so GrantObject must not call back into this object's locking methods.
    reply += WriteBag(grants_.GrantObject(sender.account, tag, object));
  }
  return LoopbackAction::Answer(200, reply);
}

LoopbackAction DevRoomMisc::Commit(const LoopbackFrame& request, const DevRoomMember& sender) {
  std::string url;
  try {
    WireReader body(request.body);
    url = body.VarStr();
  } catch (const std::exception&) {
    return LoopbackAction::Answer(kUnreadable);
  }
  std::lock_guard<std::mutex> hold(lock_);
  log_urls_[sender.room_id].push_back(url);
  return LoopbackAction::Answer(200);
}

int DevRoomMisc::AskForLogs(uint64_t room_id) {
  return link_.PushToRoom(room_id, DevPushFrame(kSid, kNotifySDKLogUpload, std::string()));
}

std::vector<std::string> DevRoomMisc::committed_log_urls(uint64_t room_id) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = log_urls_.find(room_id);
  return it == log_urls_.end() ? std::vector<std::string>() : it->second;
}

void DevRoomMisc::RefuseTokens(int times, uint16_t code) {
  std::lock_guard<std::mutex> hold(lock_);
  refusals_left_ = times;
  refusal_code_ = code;
}

std::vector<std::string> DevRoomMisc::token_scenes() const {
  std::lock_guard<std::mutex> hold(lock_);
  return token_scenes_;
}

}  // namespace testing_support
